#!/usr/bin/env bash
# Checks the dynamic symbol table of the module library: CppCliModule,
# and TavViewHtmlVersion, unmangled, and symbols of the exported classes;
# nothing else.
set -euo pipefail
lib="$1"
syms="$(nm -D --defined-only "$lib" | awk '{print $3}')"
for f in CppCliModule TavViewHtmlVersion; do
    grep -qx "$f" <<<"$syms" || { echo "$f is not exported unmangled"; exit 1; }
done
bad=0
while read -r s; do
    [ -n "$s" ] || continue
    case "$s" in
        CppCliModule|TavViewHtmlVersion|_init|_fini|_edata|_end|__bss_start) continue ;;
    esac
    d="$(c++filt "$s")"
    case "$d" in
        LineEditButton::*|TimeIntervalDialog::*) ;;
        "non-virtual thunk to LineEditButton::"*|"non-virtual thunk to TimeIntervalDialog::"*) ;;
        "typeinfo for LineEditButton"|"typeinfo for TimeIntervalDialog") ;;
        "typeinfo name for LineEditButton"|"typeinfo name for TimeIntervalDialog") ;;
        "vtable for LineEditButton"|"vtable for TimeIntervalDialog") ;;
        *) echo "unexpected export: $d"; bad=1 ;;
    esac
done <<<"$syms"
exit $bad
