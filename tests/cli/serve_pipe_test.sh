#!/bin/sh
# corvane-cli serve over a pipe: a scan of a small folder, a query on it, bad lines, end of input.
set -eu
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Saved scans go to a cache folder of the test's own.
export XDG_CACHE_HOME="$dir/cache"
mkdir -p "$dir/root/sub"
printf 'hello' > "$dir/root/a.txt"
printf 'xy' > "$dir/root/sub/b.txt"
root=$(cd "$dir/root" && pwd -P)

fail() { echo "FAIL: $*" >&2; echo "--- output:" >&2; cat "$dir/out" >&2; exit 1; }

# The scan id is not known in advance: start the scan, wait for its end, then ask about it.
{
  printf '{"id":1,"cmd":"start_scan","args":{"root":"%s","options":[true,false,false,true],"progress_channel":"c1"}}\n' "$root"
  # The answer with the id may come out after the scan's own events: wait for both.
  for _ in $(seq 100); do
    grep -q '"type":"completed"' "$dir/out" 2>/dev/null && grep -q '"id":1,"ok"' "$dir/out" && break
    sleep 0.1
  done
  id=$(sed -n 's/.*"ok":{"scanId":"\([0-9a-f-]*\)"}.*/\1/p' "$dir/out")
  printf '{"id":2,"cmd":"get_scan_summary","args":{"scan_id":"%s"}}\n' "$id"
  printf '{"id":3,"cmd":"get_children","args":{"scan_id":"%s","sort":["name","asc"],"offset":0,"limit":10}}\n' "$id"
  printf '{"id":6,"cmd":"find_nodes","args":{"scan_id":"%s","query":"B.*","limit":10}}\n' "$id"
  printf '{"id":5,"cmd":"get_treemap","args":{"scan_id":"%s","width":40,"height":30,"measure":"logicalBytes"}}\n' "$id"
  printf 'this is not json\n'
  printf '{"id":4,"cmd":"nope"}\n'
} | "$cli" serve > "$dir/out"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status"

grep -q '^{"id":1,"ok":{"scanId":"[0-9a-f-]\{36\}"}}$' "$dir/out" || fail "start_scan answer"
grep -q "^{\"channel\":\"c1\",\"message\":{\"type\":\"started\",\"root\":\"$root\"}}$" "$dir/out" || fail "started event"
grep -q '^{"channel":"c1","message":{"type":"completed","summary":{' "$dir/out" || fail "completed event"
grep -q '^{"id":2,"ok":{"scanId":"[0-9a-f-]*","status":"complete","stale":false,"summary":{' "$dir/out" || fail "summary"
grep -q '^{"id":3,"ok":{"items":\[{"id":[0-9]*,"name":"a.txt",' "$dir/out" || fail "children"
grep -q '^{"id":5,"ok":{"nodeId":0,"width":40,"height":30,"measure":"logicalBytes","totalBytes":7,' "$dir/out" || fail "treemap"
grep -q '^{"id":6,"ok":{"total":1,"items":\[{"id":[0-9]*,"name":"b.txt",' "$dir/out" || fail "find"
grep -q '^{"fail":"the line is not JSON: ' "$dir/out" || fail "bad line"
grep -q '^{"id":4,"fail":"Command nope not found"}$' "$dir/out" || fail "unknown command"
# Every line is one whole JSON object.
while IFS= read -r line; do
  case $line in "{"*"}") ;; *) fail "broken line: $line" ;; esac
done < "$dir/out"
echo "ok"
