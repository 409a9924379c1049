#!/usr/bin/env bash
# kelta_view's desktop entry passes desktop-file-validate, runs kelta_view
# with the files, and offers it for MIME types that exist: each named by
# shared-mime-info or by the MIME package installed beside the entry.
#   desktop_entry_check.sh DESKTOP_FILE MIME_XML
set -uo pipefail
entry=$1 mime_xml=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

report=$(desktop-file-validate "$entry" 2>&1)
[[ $? -eq 0 && -z "$report" ]] || fail "desktop-file-validate: $report"
grep -qx 'Exec=kelta_view %F' "$entry" || fail "the entry does not run kelta_view with the files (%F)"
types=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed '/^$/d')
[[ -n "$types" ]] || fail "the entry names no MIME type"
known=/usr/share/mime/packages/freedesktop.org.xml
for type in $types; do
  grep -qF "<mime-type type=\"$type\">" "$known" "$mime_xml" || fail "no MIME database defines $type"
done
[[ $failures -eq 0 ]] && echo "kelta_view.desktop: $(wc -w <<<"$types") MIME types"
