#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, builds tests/install/minimal_host.cpp
# against it with nothing but what pkg-config gives (plus the sanitizer flags of the
# build, which the host must share with an instrumented library), and runs it on a copy
# of the sample product.
#   host_against_installed_tree.sh BUILD_DIR SOURCE_DIR CXX [EXTRA_FLAGS]
set -euo pipefail
build=$1
source=$2
compiler=$3
extra_flags=${4:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
    echo "install test: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
    cat "$work/install.log" >&2
    fail "cmake --install failed"
}
for file in lib/libvoxtane.so lib/pkgconfig/voxtane.pc include/voxtane/exports/types.h \
    include/voxtane/exports/vx.h include/voxtane/exports/db.h include/voxtane/exports/ap.h \
    include/voxtane/exports/mt.h include/voxtane/exports/al.h include/voxtane/exports/ho.h; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
pkg-config --exists voxtane || fail "pkg-config does not find voxtane"
read -r -a cflags <<<"$(pkg-config --cflags voxtane)"
read -r -a libs <<<"$(pkg-config --libs voxtane)"
libdir=$(pkg-config --variable=libdir voxtane)
read -r -a extra <<<"$extra_flags"

# Built from a copy outside the source tree, so that only the installed headers are seen.
cp "$source/tests/install/minimal_host.cpp" "$work/"
"$compiler" -std=c++20 -Wall -Wextra -Wpedantic -Werror ${extra[@]+"${extra[@]}"} \
    "$work/minimal_host.cpp" "${cflags[@]}" "${libs[@]}" -Wl,-rpath,"$libdir" \
    -o "$work/minimal_host" || fail "the host does not build against the installed tree"

cp -r "$source/samples/product" "$work/product"
# The program INI is named after the host: bin/minimal_host.ini.
cp "$work/product/bin/vxhost.ini" "$work/product/bin/minimal_host.ini"
"$work/minimal_host" "$work/product" 'Tank[1]' >"$work/output" 2>"$work/errors" || {
    cat "$work/output" "$work/errors" >&2
    fail "the host failed"
}

expected="tags: 37
read: 7
message: id 1434 parameter 5 value 42 quality 192 key 77
BlinkSlow: 1
done"
if [ "$(cat "$work/output")" != "$expected" ]; then
    echo "expected:" >&2
    echo "$expected" >&2
    echo "got:" >&2
    cat "$work/output" "$work/errors" >&2
    fail "the host printed something else"
fi
echo "install test: the installed tree builds and runs a host"
