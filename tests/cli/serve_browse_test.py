#!/usr/bin/env python3
"""Browsing a scan while it runs, through `corvane-cli serve --snapshot-every 0`.

usage: serve_browse_test.py CORVANE_CLI

While the walk runs, the root's children and the root itself answer from the latest snapshot:
unfinished folders marked "complete": false, the root's totals growing, every id the one the
finished tree gives the same entry; item actions and export stay refused. Once it completes,
everything is complete and the totals are those of `corvane-cli scan --json`. A machine fast
enough to finish the walk before the queries see it running gets a larger tree, up to a limit.
"""
import json
import os
import subprocess
import sys
import tempfile

from serve_trash_test import Serve, check

FINAL = ("completed", "cancelled", "failed")


def grow_tree(root, start, folders):
    """Adds `folders` top folders, each with subfolders of sparse files of varied sizes."""
    for top in range(start, start + folders):
        for sub in range(8):
            folder = os.path.join(root, f"top{top:04}", f"sub{sub}")
            os.makedirs(folder)
            for n in range(12):
                with open(os.path.join(folder, f"f{n}.bin"), "wb") as f:
                    f.truncate(1000 * (top + 1) + n)


def children_args(scan_id):
    return {"scan_id": scan_id, "sort": ["name", "asc"], "offset": 0, "limit": 10000}


def browse_while_running(serve, scan_id):
    """Asks for the root and its children until the final event; the answers given meanwhile."""
    seen = []
    refused = []
    while not any(e["type"] in FINAL for e in serve.events):
        root = serve.call("get_node_path", {"scan_id": scan_id, "node_id": 0})
        children = serve.call("get_children", children_args(scan_id))
        if any(e["type"] in FINAL for e in serve.events):
            break  # the answers may come from the finished tree
        if "ok" in root and root["ok"][-1]["complete"]:
            break  # the finished tree, stored just before its final event is sent
        if "ok" in root and "ok" in children:
            seen.append((root["ok"][-1], children["ok"]["items"]))
            if children["ok"]["items"] and len(refused) < 1:
                item = children["ok"]["items"][0]
                refused.append(serve.call("trash_item", {"scan_id": scan_id, "node_id": item["id"], "expected_path": item["path"]}))
                refused.append(serve.call("export_scan", {"scan_id": scan_id, "path": os.path.join(os.path.dirname(item["path"]), "..", "export.json")}))
        else:  # the first snapshot may come between the two questions
            for answer in (root, children):
                check("ok" in answer or answer.get("error", {}).get("kind") == "scanNotReady", f"before the first snapshot: {answer}")
    return seen, refused


def main(cli):
    with tempfile.TemporaryDirectory() as temp:
        temp = os.path.realpath(temp)
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(temp, "cache"))
        root = os.path.join(temp, "root")
        os.makedirs(root)
        serve = Serve(cli, env, ["--snapshot-every", "0"])
        folders, made = 16, 0
        for attempt in range(6):
            grow_tree(root, made, folders - made)
            made = folders
            serve.events = []
            scan_id = serve.call("start_scan", {"root": root, "options": [True, False, False, True], "progress_channel": "c"})["ok"]["scanId"]
            seen, refused = browse_while_running(serve, scan_id)
            serve.wait_for_final_event()
            if len(seen) >= 2 and refused:
                break
            serve.call("release_scan", {"scan_id": scan_id})
            folders *= 2
        check(len(seen) >= 2, f"the walk ended before two answers during it, at {folders} folders")

        final_root = serve.call("get_node_path", {"scan_id": scan_id, "node_id": 0})["ok"][-1]
        final_children = serve.call("get_children", children_args(scan_id))["ok"]["items"]
        check(final_root["complete"] and all(item["complete"] for item in final_children), "a finished scan is complete")
        names = {item["id"]: item["name"] for item in final_children}

        # During the walk: the root unfinished, its totals never shrinking, unfinished folders
        # marked, and every id naming the entry the finished tree gives it.
        for root_info, children in seen:
            check(root_info["complete"] is False, f"the root of a running walk: {root_info}")
            for item in children:
                check(names.get(item["id"]) == item["name"], f"id {item['id']} named {item['name']} during the walk")
                check(item["complete"] or item["kind"] == "directory", f"only folders are unfinished: {item}")
        for key in ("fileCount", "logicalBytes", "directoryCount"):
            values = [root_info[key] for root_info, _ in seen] + [final_root[key]]
            check(values == sorted(values), f"the root's {key} shrank: {values}")
        check(seen[0][0]["fileCount"] < final_root["fileCount"], "the first answer holds part of the tree")
        check(any(not item["complete"] for _, children in seen for item in children), "an unfinished folder was seen")

        # Item actions and export wait for the finished tree.
        for answer in refused:
            check(answer.get("error", {}).get("kind") == "scanNotReady", f"refused while running: {answer}")
        check(all(os.path.exists(os.path.join(root, name)) for name in names.values()), "nothing moved")

        # The finished totals are a plain walk's.
        plain = json.loads(subprocess.run([cli, "scan", "--json", root], check=True, capture_output=True).stdout)["summary"]
        for key, plain_key in (("fileCount", "fileCount"), ("directoryCount", "directoryCount"), ("logicalBytes", "totalLogicalBytes")):
            check(final_root[key] == plain[plain_key], f"{key}: {final_root[key]} against {plain[plain_key]}")
        serve.close()
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
