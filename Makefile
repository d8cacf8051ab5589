# Thin wrapper over CMake. `make test` is what CI runs: it installs what is
# missing, builds a Debug configuration with clang, warnings as errors and the
# address and undefined-behaviour sanitizers, and runs every test. clang
# builds it in about two thirds of g++'s time, and so what `make fuzz` needs
# of clang (the fuzz targets linked with libFuzzer) is built and run there
# too. `make run` and `make bench` build with the system's C++ compiler.
SHELL := /bin/bash
JOBS  ?= $(shell nproc)
BUILD ?= build
RELEASE_BUILD ?= build-release
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

# Debian packages the build needs; installed only when missing.
PACKAGES := cmake ninja-build g++ pkg-config libicu-dev libssl-dev \
            googletest libgtest-dev libgmock-dev libbenchmark-dev \
            rapidjson-dev nlohmann-json3-dev libcli11-dev \
            libcairo2-dev fonts-dejavu-core
# The test and fuzz builds' compiler, with its sanitizer and libFuzzer runtimes
# and its linker.
CLANG_PACKAGES := clang libclang-rt-dev lld

.PHONY: deps clang-deps build test run bench fuzz clean

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -eq 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi

clang-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(CLANG_PACKAGES)"

$(BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOVRA_WERROR=ON -DOVRA_SANITIZE=ON

build: deps clang-deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# A short tour of the `ovra` host on a workspace of its own (never the user's
# data): adds tasks, starts and finishes one, asks what is in progress and
# draws the large widget; then writes the sample workspace and draws it.
RUN_DATA ?= $(RELEASE_BUILD)/run-data
RUN_GROUP := app.tamrel.ovra.run
OVRA := $(RELEASE_BUILD)/apps/ovra/ovra

run: deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target ovra
	@rm -rf $(RUN_DATA) && mkdir -p $(RUN_DATA)
	@export XDG_DATA_HOME="$(abspath $(RUN_DATA))" OVRA_APP_GROUP_ID=$(RUN_GROUP); set -e; \
	  step() { printf '\n$$ ovra'; for a in "$$@"; do case "$$a" in *" "*) printf ' "%s"' "$$a";; *) printf ' %s' "$$a";; esac; done; \
	          printf '\n'; $(OVRA) "$$@"; }; \
	  echo "Workspace: $$XDG_DATA_HOME/$(RUN_GROUP)"; \
	  step add-task-to-queue "Write the quarterly report"; \
	  step add-task-to-queue "Call the plumber"; \
	  step add-task-to-queue "Plan the garden"; \
	  step add-task-to-queue "Renew the passport" --board Main; \
	  step start-next-task; \
	  step start-next-task; \
	  step finish-current-task; \
	  step start-next-task; \
	  step start-next-task; \
	  step whats-in-progress; \
	  step widget --family large; \
	  echo; echo "Lines in the journal: $$(wc -l < $$XDG_DATA_HOME/$(RUN_GROUP)/graph.jsonl)"; \
	  step demo; \
	  step widget --family large
	@echo
	@echo "To use ovra on your real shared folder, run it without these variables:"
	@echo "  $(abspath $(OVRA)) intents"
	@echo "  $(abspath $(OVRA)) add-task-to-queue --title \"Buy milk\""
	@echo "It works in \$$XDG_DATA_HOME/\$$OVRA_APP_GROUP_ID when OVRA_APP_GROUP_ID is set,"
	@echo "else in \$$XDG_DATA_HOME/app.tamrel.ovra (XDG_DATA_HOME defaults to ~/.local/share)."

bench: deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	@for b in $(RELEASE_BUILD)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# Coverage-guided fuzzing with libFuzzer. The same targets also run inside
# `make test` over their seed corpus and a fixed batch of its mutations, and
# once through libFuzzer over the seeds.
fuzz: deps clang-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOVRA_LIBFUZZER=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for f in $(FUZZ_BUILD)/fuzz/*_libfuzzer; do \
	  name=$$(basename $$f _libfuzzer); mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  echo "== $$name"; $$f -max_total_time=$(FUZZ_SECONDS) $(FUZZ_BUILD)/corpus/$$name fuzz/corpus/$$name || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD)
