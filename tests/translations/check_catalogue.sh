#!/bin/sh
# The catalogues follow the code: every text the module passes through the
# toolkit's translation has its entry, and no entry outlives its text.
# lupdate, run as the TavViewHtml_lupdate target runs it but on copies,
# changes nothing.
#   check_catalogue.sh <lupdate> <source root> <catalogue.ts>... -- <folder>...
set -eu
lupdate="$1"
root="$2"
shift 2
catalogues=""
while [ "$1" != "--" ]; do
    catalogues="$catalogues $1"
    shift
done
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for ts in $catalogues; do
    copy="$work/$(basename "$ts")"
    cp "$ts" "$copy"
    (cd "$root" && "$lupdate" -silent -no-obsolete -locations none -source-language en "$@" -ts "$copy")
    if ! diff -u "$ts" "$copy"; then
        echo "$(basename "$ts") does not follow the code: build the target TavViewHtml_lupdate and fill in the new entries" >&2
        status=1
    fi
done
exit $status
