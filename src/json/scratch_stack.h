// ScratchStack: a stack of elements under construction, shared by all
// container levels of one JSON parse (internal to the parser).
//
// Each element is built in place from the value its maker returns (so a
// member's key and value land in their slot without a further move), and a
// container moves its elements once into an exactly sized list when it
// closes. The first kInline elements live inside the stack itself, so a short
// document (a journal line) costs the stack no heap allocation. T must be
// nothrow move constructible; a maker must not touch the stack it fills.
#ifndef OVRA_JSON_SCRATCH_STACK_H_
#define OVRA_JSON_SCRATCH_STACK_H_

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace ovra::json_parsing {

template <typename T, std::size_t kInline>
class ScratchStack {
  static_assert(std::is_nothrow_move_constructible_v<T>);

 public:
  ScratchStack() = default;
  ScratchStack(const ScratchStack&) = delete;
  ScratchStack& operator=(const ScratchStack&) = delete;
  ~ScratchStack() {
    popTo(0);
    if (data_ != inlineData()) ::operator delete(static_cast<void*>(data_));
  }

  std::size_t size() const { return size_; }
  T* at(std::size_t k) { return data_ + k; }
  T* end() { return data_ + size_; }
  T& back() { return data_[size_ - 1]; }

  // `make` must not touch this stack.
  template <typename Make>
  T& push(Make&& make) {
    if (size_ == capacity_) grow();
    T* slot = ::new (static_cast<void*>(data_ + size_)) T(make());
    ++size_;
    return *slot;
  }

  void popTo(std::size_t size) {
    while (size_ > size) data_[--size_].~T();
  }

 private:
  T* inlineData() { return reinterpret_cast<T*>(inline_); }

  void grow() {
    const std::size_t capacity = capacity_ * 2;
    T* fresh = static_cast<T*>(::operator new(capacity * sizeof(T)));
    for (std::size_t k = 0; k < size_; ++k) {
      ::new (static_cast<void*>(fresh + k)) T(std::move(data_[k]));
      data_[k].~T();
    }
    if (data_ != inlineData()) ::operator delete(static_cast<void*>(data_));
    data_ = fresh;
    capacity_ = capacity;
  }

  alignas(T) std::byte inline_[kInline * sizeof(T)];
  T* data_ = inlineData();
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
};

}  // namespace ovra::json_parsing

#endif  // OVRA_JSON_SCRATCH_STACK_H_
