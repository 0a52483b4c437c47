#!/usr/bin/env python3
"""Several items to the trash and back through `corvane-cli serve`, checked on disk.

usage: serve_trash_test.py CORVANE_CLI

The trash is a temporary one: XDG_DATA_HOME points into the test's own folder, which lies on the
same file system as the scanned tree, so the items go to $XDG_DATA_HOME/Trash.
"""
import json
import os
import subprocess
import sys
import tempfile


class Serve:
    """One `corvane-cli serve` process, asked one command at a time."""

    def __init__(self, cli, env, arguments=()):
        self.process = subprocess.Popen([cli, "serve", *arguments], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.next_id = 0
        self.events = []

    def call(self, command, args):
        self.next_id += 1
        line = json.dumps({"id": self.next_id, "cmd": command, "args": args})
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()
        while True:
            answer = json.loads(self.process.stdout.readline())
            if "channel" in answer:
                self.events.append(answer["message"])
            elif answer.get("id") == self.next_id:
                return answer

    def wait_for_final_event(self):
        while not any(e["type"] in ("completed", "cancelled", "failed") for e in self.events):
            answer = json.loads(self.process.stdout.readline())
            if "channel" in answer:
                self.events.append(answer["message"])

    def scan(self, root):
        self.events = []
        scan_id = self.call("start_scan", {"root": root, "options": [True, False, False, True], "progress_channel": "c"})["ok"]["scanId"]
        self.wait_for_final_event()
        return scan_id

    def close(self):
        self.process.stdin.close()
        assert self.process.wait(timeout=30) == 0


def check(condition, message):
    if not condition:
        raise SystemExit("FAIL: " + message)


def contents(path):
    with open(path, "rb") as f:
        return f.read()


def main(cli):
    with tempfile.TemporaryDirectory() as temp:
        temp = os.path.realpath(temp)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(temp, "data"), XDG_CACHE_HOME=os.path.join(temp, "cache"))
        trash = os.path.join(temp, "data", "Trash")
        root = os.path.join(temp, "root")
        files = {
            "a.bin": bytes(range(256)) * 40,
            "b.txt": b"second\n",
            "café name.txt": b"\x00\xff accented",
            "dir/inner.txt": b"inside a folder",
            "keep.txt": b"stays",
        }
        for name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "wb") as f:
                f.write(data)

        serve = Serve(cli, env)
        scan_id = serve.scan(root)
        children = serve.call("get_children", {"scan_id": scan_id, "sort": ["name", "asc"], "offset": 0, "limit": 50})["ok"]["items"]
        node = {item["name"]: item for item in children}

        def item(name, path=None):
            return {"node_id": node[name]["id"], "expected_path": path or node[name]["path"]}

        # Refused as invalid arguments, nothing moved: no list, an empty one, one too long, a bad item.
        for args, reason in [
            ({"scan_id": scan_id}, "command trash_items missing required key items"),
            ({"scan_id": scan_id, "items": []}, "invalid length 0, expected 1 to 10000 items"),
            ({"scan_id": scan_id, "items": [item("b.txt")] * 10001}, "invalid length 10001, expected 1 to 10000 items"),
            ({"scan_id": scan_id, "items": [{"node_id": 1}]}, "item 0: missing field `expected_path`"),
            ({"scan_id": scan_id, "items": [item("b.txt"), {"node_id": -1, "expected_path": "x"}]}, "item 1: `node_id`"),
        ]:
            answer = serve.call("trash_items", args)
            check(reason in answer.get("fail", ""), f"{reason!r} not in {answer}")
        check(all(os.path.exists(os.path.join(root, name)) for name in files), "a refused call moved something")
        answer = serve.call("restore_items", {"trash_ids": []})
        check("invalid length 0" in answer.get("fail", ""), f"empty restore: {answer}")

        # Good items and bad ones mixed: each bad one refused alone, in its place in the order.
        asked = [
            item("a.bin"),
            item("keep.txt", path=os.path.join(root, "b.txt")),  # the path shown is another file's
            {"node_id": 999999, "expected_path": os.path.join(root, "nothing")},
            item("café name.txt"),
            item("a.bin"),  # listed twice
            item("dir"),
            {"node_id": 0, "expected_path": root},  # the root
        ]
        answer = serve.call("trash_items", {"scan_id": scan_id, "items": asked})["ok"]
        results = answer["results"]
        check(len(results) == len(asked), f"one result per item: {results}")
        kinds = [r["error"]["kind"] if "error" in r else "ok" for r in results]
        check(kinds == ["ok", "invalidNode", "invalidNode", "ok", "invalidNode", "ok", "unsafePath"], f"results {kinds}")
        check("listed more than once" in json.dumps(results[4]), f"the duplicate: {results[4]}")
        check(answer["status"]["stale"] is True and answer["status"]["scanId"] == scan_id, f"status {answer['status']}")

        # Exactly the listed files moved, into the temporary trash, each with its .trashinfo.
        gone = {"a.bin", "café name.txt", "dir/inner.txt"}
        for name in files:
            check(os.path.exists(os.path.join(root, name)) == (name not in gone), f"{name} on disk")
        trashed = sorted(os.listdir(os.path.join(trash, "files")))
        check(trashed == sorted(["a.bin", "café name.txt", "dir"]), f"trash holds {trashed}")
        check(len(os.listdir(os.path.join(trash, "info"))) == 3, "one .trashinfo each")

        # The same items again: each now refused alone, as trash_item refuses a gone item.
        again = serve.call("trash_items", {"scan_id": scan_id, "items": [item("a.bin"), item("b.txt")]})["ok"]["results"]
        check("error" in again[0] and "ok" in again[1], f"again: {again}")
        b_id = again[1]["ok"]["trashId"]

        # Undo: a place taken since is refused and left alone; an unknown id is refused; the rest
        # come back byte for byte.
        with open(os.path.join(root, "café name.txt"), "wb") as f:
            f.write(b"new file in the old place")
        ids = [r["ok"]["trashId"] for r in results if "ok" in r] + [b_id]
        restored = serve.call("restore_items", {"trash_ids": ids + ["0123456789abcdef0123456789abcdef", ids[0]]})["ok"]["results"]
        check(len(restored) == len(ids) + 2, f"one result per id: {restored}")
        check(restored[0] == {"ok": {"path": os.path.join(root, "a.bin")}}, f"a.bin back: {restored[0]}")
        check("something else is there now" in restored[1]["error"]["message"]["message"], f"taken place: {restored[1]}")
        check(restored[2] == {"ok": {"path": os.path.join(root, "dir")}}, f"dir back: {restored[2]}")
        check(restored[3] == {"ok": {"path": os.path.join(root, "b.txt")}}, f"b.txt back: {restored[3]}")
        check(all("error" in r and "names no item" in r["error"]["message"]["message"] for r in restored[4:]),
              f"unknown and repeated ids: {restored[4:]}")
        check(contents(os.path.join(root, "café name.txt")) == b"new file in the old place", "the taken place was overwritten")
        for name in ("a.bin", "b.txt", "dir/inner.txt", "keep.txt"):
            check(contents(os.path.join(root, name)) == files[name], f"{name} not back byte for byte")
        check(sorted(os.listdir(os.path.join(trash, "files"))) == ["café name.txt"], "only the refused item stays in the trash")
        check(os.listdir(os.path.join(trash, "info")) == ["café name.txt.trashinfo"], "the restored items' .trashinfo gone")

        # Its place free again, the refused item comes back with the same id.
        os.remove(os.path.join(root, "café name.txt"))
        last = serve.call("restore_items", {"trash_ids": [ids[1]]})["ok"]["results"]
        check(last == [{"ok": {"path": os.path.join(root, "café name.txt")}}], f"retry: {last}")
        check(contents(os.path.join(root, "café name.txt")) == files["café name.txt"], "café name.txt not back byte for byte")
        serve.close()
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
