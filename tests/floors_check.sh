#!/usr/bin/env bash
# The folders stand on floors: each includes only the floors below it, no codec includes another
# codec, and the library calls its own vek:: functions rather than its exported C entry points.
# Prints every offending line and fails when there is one.
set -u
cd "${1:-$(dirname "$0")/..}" || exit 2
found=0
offend() { printf '%s\n' "$@"; found=1; }

check() {  # check FOLDER PATTERN: lines of FOLDER's sources whose includes match PATTERN
    [ -d "$1" ] || return 0
    local hits
    hits=$(grep -rnE "^#include \"($2)/" "$1" --include='*.h' --include='*.cpp' 2>/dev/null)
    [ -n "$hits" ] && offend "$hits"
}

check core 'color|geometry|codecs|io|display|movie|picture|host|tools'
check color 'geometry|codecs|io|display|movie|picture|host|tools'
check geometry 'codecs|io|display|movie|picture|host|tools'
check io 'display|movie|picture|host|tools'
check display 'codecs|movie|picture|host|tools'
check movie 'codecs|display|picture|host|tools'
check picture 'codecs|display|movie|host|tools'
check host 'color|geometry|codecs|io|display|movie|picture|tools'
for dir in codecs/*/; do
    name=$(basename "$dir")
    check "$dir" 'io|display|movie|picture|host|tools'
    hits=$(grep -rnE '^#include "codecs/' "$dir" --include='*.h' --include='*.cpp' | grep -vE "\"codecs/($name|common)/")
    [ -n "$hits" ] && offend "$hits"
done

# The Python package's extension uses the public headers only (and its own).
if [ -d python/src ]; then
    hits=$(grep -rnE '^#include "' python/src | grep -vE '#include "(vekimage/[a-z_]+\.h|binding\.h)"')
    [ -n "$hits" ] && offend "$hits"
fi

# A call of an exported function inside the library: the name followed by "(" on a line that is
# neither its definition (VEK_EXPORT) nor a comment.
calls=$(grep -rnE '\b(imageRUX|vekImage|imageUtil|vekWindow|vekHost|ruxSystem|vekPicture)_[A-Za-z]+[[:space:]]*\(' \
        core color geometry codecs io display movie picture host --include='*.h' --include='*.cpp' 2>/dev/null |
        grep -v 'VEK_EXPORT' | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' | grep -vE '//.*\b(imageRUX|vekImage|imageUtil|vekWindow|vekHost|ruxSystem|vekPicture)_')
[ -n "$calls" ] && offend "$calls"

exit $found
