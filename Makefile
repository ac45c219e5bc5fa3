# The two set-up commands: `make play` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
GAME  ?= game
NAME  ?=

.PHONY: all deps configure build test play stress fuzz bench sanitize clean

all: build

deps:
	@scripts/ensure-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Plays a local visit in $(GAME)/; NAME="Jane Doe" plays as that caller
# through a drop file, with the caller on this terminal.
play: build
	@scripts/play "$(BUILD)" "$(GAME)" "$(NAME)"

clean:
	rm -rf $(BUILD)
