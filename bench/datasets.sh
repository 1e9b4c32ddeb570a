#!/usr/bin/env bash
# kestrum beside rkyv 0.7 (validated), rmp-serde and serde_json
# on the community's three data sets and a set of small records
# (bench/datasets/, a crate of its own outside the workspace):
#
#   bench/datasets.sh [--batches N] [--batch-ms MS] [--rounds N | --warm]
#       the table in release: every case's best of seven batches, each case
#       timed in a process of its own, best of three rounds (--warm: all in
#       one process, taking turns), the ratios against rmp-serde and a copy
#       of kestrum's bytes, the sizes
#   bench/datasets.sh --criterion [CRITERION ARGS]
#       the same cases under criterion (`cargo bench`)
#   bench/datasets.sh --smoke
#       CI's check, untimed: a debug build generates the sets, checks that
#       every format reads its bytes back (and that kestrum's bytes are the
#       ones pinned for these sets: their length and digest), then runs each
#       case once, through the table and through criterion's test mode
#
# Needs Debian's librust-criterion-dev, librust-rkyv-dev,
# librust-rmp-serde-dev and librust-serde-json-dev
# (scripts/setup.sh). The build goes to bench/datasets/target.
set -euo pipefail
cd "$(dirname "$0")/datasets"

case "${1:-}" in
  --smoke)
    cargo run --quiet -- --smoke
    cargo test --quiet --bench datasets
    ;;
  --criterion)
    shift
    cargo bench --bench datasets -- "$@"
    ;;
  *)
    cargo run --quiet --release -- "$@"
    ;;
esac
