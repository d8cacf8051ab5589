#include "journal/graph_codec.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graph/event_prefix.h"
#include "graph/graph_error.h"
#include "journal/binary_form.h"

namespace ovra {

namespace {

using Malformed = BinaryReader::Malformed;

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // Numbers every distinct identifier text in order of first appearance:
  // those the elements name, then those the map of each type's nodes holds
  // in another spelling (another Unicode normal form), such as a type's key
  // spelled as a node was created with it, left behind when the node was
  // retyped. Every identifier the form holds is one of these.
  template <typename NodesByType>
  void identifiers(const Graph& graph, const NodesByType& nodesByType) {
    // Most identifiers are an element's own (types and ends name elements).
    numbers_.reserve(graph.nodes().size() + graph.edges().size());
    texts_.reserve(graph.nodes().size() + graph.edges().size());
    graph.nodes().for_each([&](const GraphID&, const Node& node) {
      note(node.id);
      note(node.type);
    });
    graph.edges().for_each([&](const GraphID&, const Edge& edge) {
      note(edge.id);
      note(edge.type);
      note(edge.from);
      note(edge.to);
    });
    nodesByType.for_each([&](const GraphID& type, const Graph::IDList& ids) {
      note(type);
      for (std::size_t i = 0; i < ids.size(); ++i) note(ids[i]);
    });
    out_.count(texts_.size());
    for (std::string_view text : texts_) out_.text(text);
  }

  // identifiers() numbers whatever encode() writes; an identifier it did not
  // reach would be a fault of the writer, reported rather than written.
  void id(const GraphID& id) {
    const auto found = numbers_.find(id.rawValue());
    if (found == numbers_.end()) throw GraphError::unknown(id);
    out_.count(found->second);
  }

  // The nodes of each type (the graph's map of them), in the map's order:
  // the order of a type's nodes is that of creation and retyping, which the
  // nodes alone do not tell.
  template <typename NodesByType>
  void lists(const NodesByType& nodesByType) {
    std::vector<std::pair<const GraphID*, const Graph::IDList*>> lists;
    nodesByType.for_each(
        [&](const GraphID& type, const Graph::IDList& ids) { lists.emplace_back(&type, &ids); });
    out_.count(lists.size());
    for (const auto& [type, ids] : lists) {
      id(*type);
      out_.count(ids->size());
      for (std::size_t i = 0; i < ids->size(); ++i) id((*ids)[i]);
    }
  }

  void moments(Date createdAt, Date updatedAt, const std::optional<Date>& removedAt) {
    out_.number(createdAt);
    out_.number(updatedAt);
    out_.byte(removedAt ? 1 : 0);
    if (removedAt) out_.number(*removedAt);
  }

  BinaryWriter& out() { return out_; }

 private:
  void note(const GraphID& id) {
    const std::string& text = id.rawValue();
    if (numbers_.try_emplace(text, texts_.size()).second) texts_.push_back(text);
  }

  BinaryWriter out_;
  std::unordered_map<std::string_view, std::uint64_t> numbers_;
  std::vector<std::string_view> texts_;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : in_(bytes) {}

  void identifiers() { in_.identifiers(ids_); }
  std::size_t identifierCount() const { return ids_.size(); }
  // The number of the next identifier in the table, and the identifier of a
  // number.
  std::size_t number() { return in_.identifierNumber(ids_); }
  const GraphID& id(std::size_t number) const { return ids_[number]; }

  void moments(Date& createdAt, Date& updatedAt, std::optional<Date>& removedAt) {
    createdAt = in_.number();
    updatedAt = in_.number();
    const std::uint8_t removed = in_.byte();
    if (removed > 1) throw Malformed{};
    if (removed == 1) removedAt = in_.number();
  }

  BinaryReader& in() { return in_; }

 private:
  BinaryReader in_;
  std::vector<GraphID> ids_;
};

}  // namespace

void GraphCodec::encode(const Graph& graph, std::string& out) {
  Writer w(out);
  w.identifiers(graph, graph.nodesByType_);
  w.out().count(graph.nodeOrder_.size());
  for (const GraphID& key : graph.nodeOrder_) {
    const Node* found = graph.nodes_.find(key);
    if (found == nullptr) throw GraphError::unknown(key);
    const Node& node = *found;
    w.id(node.id);
    w.id(node.type);
    w.moments(node.createdAt, node.updatedAt, node.removedAt);
    w.out().object(node.values);
  }
  w.out().count(graph.edgeOrder_.size());
  for (const GraphID& key : graph.edgeOrder_) {
    const Edge* found = graph.edges_.find(key);
    if (found == nullptr) throw GraphError::unknown(key);
    const Edge& edge = *found;
    w.id(edge.id);
    w.id(edge.type);
    w.id(edge.from);
    w.id(edge.to);
    w.moments(edge.createdAt, edge.updatedAt, edge.removedAt);
    w.out().object(edge.values);
  }
  w.lists(graph.nodesByType_);
}

bool GraphCodec::isWrittenForm(const Graph& graph, std::string_view form) {
  try {
    std::string part;
    Writer w(part);
    w.identifiers(graph, graph.nodesByType_);
    if (!form.starts_with(part)) return false;
    part.clear();
    w.lists(graph.nodesByType_);
    return form.ends_with(part);
  } catch (const GraphError&) {
    return false;  // not a form encode() writes
  }
}

std::optional<Graph> GraphCodec::decode(std::string_view form,
                                        std::shared_ptr<const EventPrefix> history) {
  try {
    Graph graph{Graph::Bare{}};
    Reader r(form);
    r.identifiers();
    // What each identifier of the table names, and a node's type, so that
    // most references are checked by their numbers rather than looked up in
    // the graph. A number stands for the text it was read with; one
    // identifier may also come under another number, in another spelling of
    // the same text (another Unicode normal form): where the numbers do not
    // tell, the graph is asked.
    enum class Names : std::uint8_t { nothing, node, edge };
    std::vector<Names> names(r.identifierCount(), Names::nothing);
    std::vector<std::size_t> typeOf(r.identifierCount());
    const auto isNode = [&](std::size_t id) {
      return names[id] == Names::node || graph.nodes_.contains(r.id(id));
    };
    const auto isEdge = [&](std::size_t id) {
      return names[id] == Names::edge || graph.edges_.contains(r.id(id));
    };
    // A node takes at least 21 bytes (two identifiers, two moments, a flag
    // and its value count), an edge 23.
    const std::uint64_t nodes = r.in().count(21);
    for (std::uint64_t i = 0; i < nodes; ++i) {
      const std::size_t id = r.number();
      const std::size_t type = r.number();
      Node node(r.id(id), r.id(type), JSONObject(), 0);
      r.moments(node.createdAt, node.updatedAt, node.removedAt);
      node.values = r.in().object(1);
      if (names[id] != Names::nothing) throw Malformed{};
      names[id] = Names::node;
      typeOf[id] = type;
      graph.nodeOrder_.push_back(r.id(id));
      const std::size_t before = graph.nodes_.size();
      graph.nodes_.insert_or_assign(r.id(id), std::move(node));
      if (graph.nodes_.size() == before) throw Malformed{};  // one identifier in two spellings
    }
    for (std::size_t id = 0; id < names.size(); ++id) {
      if (names[id] == Names::node && !isNode(typeOf[id])) throw Malformed{};
    }
    const std::uint64_t edges = r.in().count(23);
    // A relation may be an edge that comes later (or the edge itself).
    std::vector<std::size_t> relations;
    relations.reserve(static_cast<std::size_t>(edges));
    for (std::uint64_t i = 0; i < edges; ++i) {
      const std::size_t id = r.number();
      const std::size_t type = r.number();
      const std::size_t from = r.number();
      const std::size_t to = r.number();
      Edge edge(r.id(id), r.id(type), r.id(from), r.id(to), JSONObject(), 0);
      r.moments(edge.createdAt, edge.updatedAt, edge.removedAt);
      edge.values = r.in().object(1);
      if (names[id] != Names::nothing || graph.nodes_.contains(r.id(id)) || !isNode(from) || !isNode(to)) {
        throw Malformed{};
      }
      names[id] = Names::edge;
      relations.push_back(type);
      const std::size_t before = graph.edges_.size();
      graph.insert(std::move(edge));
      if (graph.edges_.size() == before) throw Malformed{};  // one identifier in two spellings
    }
    for (const std::size_t type : relations) {
      if (!isEdge(type)) throw Malformed{};
    }
    const std::uint64_t lists = r.in().count(2);
    std::size_t listed = 0;
    for (std::uint64_t i = 0; i < lists; ++i) {
      const std::size_t type = r.number();
      // Every type is a node, so a list of a type that is none was never
      // kept.
      if (graph.nodesByType_.contains(r.id(type)) || !isNode(type)) throw Malformed{};
      const std::uint64_t n = r.in().count(1);
      Graph::IDList ids;
      for (std::uint64_t k = 0; k < n; ++k) {
        const std::size_t id = r.number();
        if (names[id] != Names::node || typeOf[id] != type) {
          const Node* node = graph.nodes_.find(r.id(id));
          if (node == nullptr || !(node->type == r.id(type))) throw Malformed{};
        }
        ids.push_back(r.id(id));
      }
      listed += n;
      graph.nodesByType_.insert_or_assign(r.id(type), std::move(ids));
    }
    if (!r.in().atEnd() || listed != graph.nodes_.size()) return std::nullopt;
    if (history && history->size() > 0) {
      graph.unread_ = history;
      graph.positionsFrom_ = history->size();
    }
    graph.origin_ = std::move(history);
    return graph;
  } catch (const Malformed&) {
    return std::nullopt;
  }
}

}  // namespace ovra
