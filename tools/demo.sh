#!/usr/bin/env bash
# The demonstration run of the command-line tool.
set -euo pipefail
tool=${1:-build/tools/vekimage}
"$tool" --version
"$tool" formats
