#!/usr/bin/env bash
# The windows' English as Qt's tools see it. lupdate, run over the sources into a copy of the
# translation, must change nothing: a text added to the sources and not to the translation
# (cmake --build build --target update_translations adds it), or one left there that the
# sources no longer have, fails. lrelease must then find every text translated, none of
# them unfinished.
# lupdate reads the sources as the build's update does, through the project that CMake
# writes for it, with the include paths that resolve the windows' namespaces.
# Usage: translations.sh LUPDATE LRELEASE TRANSLATION PROJECT-CMAKE GENERATOR
set -uo pipefail
lupdate=${1:?lupdate} lrelease=${2:?lrelease} translation=${3:?translation}
project=${4:?lupdate project, as CMake writes it} generator=${5:?the project generator of Qt}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$translation" "$work/brixelon_en.ts"
status=0

cmake -DIN_FILE="$project" -DOUT_FILE="$work/project.json" -P "$generator" || exit 1
"$lupdate" -locations none -no-obsolete -project "$work/project.json" -ts "$work/brixelon_en.ts" >"$work/lupdate.log" 2>&1 ||
    { cat "$work/lupdate.log"; exit 1; }
if ! cmp -s "$translation" "$work/brixelon_en.ts"; then
    echo "FAIL: the translation is not the sources' (run: cmake --build build --target update_translations)"
    diff -u "$translation" "$work/brixelon_en.ts" | head -60
    status=1
fi

"$lrelease" "$work/brixelon_en.ts" -qm "$work/brixelon_en.qm" >"$work/lrelease.log" 2>&1 ||
    { cat "$work/lrelease.log"; exit 1; }
cat "$work/lrelease.log"
grep -Eq 'Generated [1-9][0-9]* translation\(s\) \([0-9]+ finished and 0 unfinished\)' "$work/lrelease.log" ||
    { echo "FAIL: unfinished translations"; status=1; }
if grep -q 'untranslated' "$work/lrelease.log"; then
    echo "FAIL: texts without a translation"
    status=1
fi
[ $status = 0 ] && echo "every text of the windows translated, the translation current"
exit $status
