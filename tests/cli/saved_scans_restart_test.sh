#!/bin/sh
# Saved scans across restarts of corvane-cli serve: a scan saved by one run is listed by the next
# and opens there; bad files in the cache folder are skipped with one line each; a cache folder
# that cannot be written leaves scans working.
set -eu
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_CACHE_HOME="$dir/cache"
mkdir -p "$dir/root/sub"
printf 'hello' > "$dir/root/a.txt"
printf 'xy' > "$dir/root/sub/b.txt"
root=$(cd "$dir/root" && pwd -P)

fail() { echo "FAIL: $*" >&2; for f in "$dir"/out*; do echo "--- $f:" >&2; cat "$f" >&2; done; exit 1; }
# Waits until the file holds a line matching the pattern (at most ten seconds).
await() { for _ in $(seq 100); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done; return 1; }

# First run: a scan, kept until it is saved.
{
  printf '{"id":1,"cmd":"start_scan","args":{"root":"%s","options":[true,false,false,true],"progress_channel":"c1"}}\n' "$root"
  await "$dir/out1" '"type":"saved"' || true
} | "$cli" serve > "$dir/out1"
grep -q '^{"channel":"c1","message":{"type":"saved","savedId":"[0-9a-f-]\{36\}"}}$' "$dir/out1" || fail "no saved event"
saved=$(sed -n 's/.*"type":"saved","savedId":"\([0-9a-f-]*\)".*/\1/p' "$dir/out1")
ls "$XDG_CACHE_HOME/corvane/scans/$saved".meta >/dev/null || fail "no description in the cache folder"

# Damaged and foreign files beside it are skipped.
printf 'not a description' > "$XDG_CACHE_HOME/corvane/scans/00000000-0000-4000-8000-000000000000.meta"
printf 'someone else' > "$XDG_CACHE_HOME/corvane/scans/notes.txt"

# Second run: listed, opened, the same totals, then forgotten.
{
  printf '{"id":1,"cmd":"list_saved_scans","args":{}}\n'
  printf '{"id":2,"cmd":"list_saved_scans","args":{}}\n'
  printf '{"id":3,"cmd":"open_saved_scan","args":{"saved_id":"%s","progress_channel":"c2"}}\n' "$saved"
  await "$dir/out2" '"type":"completed"' || true
  await "$dir/out2" '"id":3,"ok"' || true  # the answer may come out after the events
  id=$(sed -n 's/.*"id":3,"ok":{"scanId":"\([0-9a-f-]*\)"}.*/\1/p' "$dir/out2")
  printf '{"id":4,"cmd":"get_scan_summary","args":{"scan_id":"%s"}}\n' "$id"
  printf '{"id":5,"cmd":"forget_saved_scan","args":{"saved_id":"%s"}}\n' "$saved"
  printf '{"id":6,"cmd":"list_saved_scans","args":{}}\n'
} | "$cli" serve > "$dir/out2" 2> "$dir/out2.err"
grep -q "^{\"id\":1,\"ok\":\[{\"id\":\"$saved\",\"root\":\"$root\",\"savedAt\":\"[0-9-]*T[0-9:]*Z\",\"summary\":{\"root\":\"$root\",\"totalLogicalBytes\":7," "$dir/out2" || fail "list after restart"
grep -q '^{"id":4,"ok":{"scanId":"[0-9a-f-]*","status":"complete","stale":false,"summary":{"root":"'"$root"'","totalLogicalBytes":7,' "$dir/out2" || fail "opened saved scan"
grep -q '^{"id":5,"ok":null}$' "$dir/out2" || fail "forget"
grep -q '^{"id":6,"ok":\[\]}$' "$dir/out2" || fail "list after forget"
[ "$(grep -c '00000000-0000-4000-8000-000000000000.meta' "$dir/out2.err")" -eq 1 ] || fail "damaged description told once: $(cat "$dir/out2.err")"
[ "$(grep -c 'notes.txt' "$dir/out2.err")" -eq 1 ] || fail "foreign file told once"

# A cache folder that cannot be made: the scan completes all the same.
printf 'in the way' > "$dir/blocked"
{
  printf '{"id":1,"cmd":"start_scan","args":{"root":"%s","options":[true,false,false,true],"progress_channel":"c1"}}\n' "$root"
  await "$dir/out3" '"type":"saveFailed"' || true
  await "$dir/out3" '"id":1,"ok"' || true
  id=$(sed -n 's/.*"id":1,"ok":{"scanId":"\([0-9a-f-]*\)"}.*/\1/p' "$dir/out3")
  printf '{"id":2,"cmd":"get_scan_summary","args":{"scan_id":"%s"}}\n' "$id"
} | XDG_CACHE_HOME="$dir/blocked" "$cli" serve > "$dir/out3"
grep -q '"type":"saveFailed","message":"' "$dir/out3" || fail "failed save not told"
grep -q '^{"id":2,"ok":{"scanId":"[0-9a-f-]*","status":"complete"' "$dir/out3" || fail "scan after a failed save"
echo "ok"
