#!/usr/bin/env bash
# Fails unless the release and copy functions the shared library exports are
# exactly those of the list (lines starting with # are comments). The XML
# calls' release functions (FreeKQXML...) hand their work to the XML
# companion library and are checked with the XML bridge.
set -eu
lib=$1
list=$2
diff <(grep -v '^#' "$list" | sort) \
     <(nm -D --defined-only "$lib" | awk '{print $3}' | grep -E '^(FreeKQ|FreeListKQ|KQCopy)' | grep -v '^FreeKQXML' | sort)
echo "release and copy exports: as listed"
