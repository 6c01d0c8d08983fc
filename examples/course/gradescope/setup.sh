#!/usr/bin/env bash
# Gradescope runs this once, as root, when it builds the autograder's image:
# it installs what gatesim needs and builds gatesim-check and gatesim-lint
# from the source in the autograder (gatesim.tar.gz, made by make_zip.sh),
# into /usr/local/bin.
set -euo pipefail
source_dir=${AUTOGRADER_SOURCE:-/autograder/source}
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends cmake g++ make
work=$(mktemp -d)
tar -xzf "$source_dir/gatesim.tar.gz" -C "$work"
cmake -S "$work/gatesim" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DGATESIM_TESTS=OFF \
      -DGATESIM_BENCHMARKS=OFF
cmake --build "$work/build" -j2 --target gatesim-check gatesim-lint
install -m 755 "$work/build/gatesim-check" "$work/build/gatesim-lint" /usr/local/bin/
rm -rf "$work"
