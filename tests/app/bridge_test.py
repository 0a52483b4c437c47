#!/usr/bin/env python3
"""The page's bridge object in the real application: results, command errors, call failures,
shell operations, refused operations, and the settings file they write.

    bridge_test.py <corvane-automation>   (inside a virtual display, XDG_CONFIG_HOME set)
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import Session  # noqa: E402

# Each case: what the page calls, and how its Promise settles.
CALL = r"""
const [kind, name, args, done] = arguments;
window.__CORVANE__[kind](name, args).then(
  (value) => done({ resolved: value }),
  (reason) => done({ rejected: reason, isString: typeof reason === "string" }));
"""

CASES = [
    ("invoke", "get_scan_summary", {"scan_id": "no-such-scan"},
     {"rejected": {"kind": "scanNotFound", "message": {"scan_id": "no-such-scan"}}, "isString": False}),
    ("invoke", "cancel_scan", {},
     {"rejected": "command cancel_scan missing required key scan_id", "isString": True}),
    ("invoke", "no_such_command", {}, {"rejected": "Command no_such_command not found", "isString": True}),
    ("shell", "open_path", {"path": "/etc/passwd"},
     {"rejected": "shell operation open_path is not permitted for the page", "isString": True}),
    ("shell", "window_close", {},
     {"rejected": "shell operation window_close is not permitted for the page", "isString": True}),
    ("shell", "store_load", {"path": "settings.json"}, {"resolved": None}),
    ("shell", "store_get", {"path": "settings.json", "key": "roots"}, {"resolved": None}),
    ("shell", "store_set", {"path": "settings.json", "key": "roots",
                            "value": {"recentRoots": ["/b", "/a"], "favoriteRoots": ["/c"]}}, {"resolved": None}),
    ("shell", "store_save", {"path": "settings.json"}, {"resolved": None}),
    ("shell", "store_get", {"path": "settings.json", "key": "roots"},
     {"resolved": {"recentRoots": ["/b", "/a"], "favoriteRoots": ["/c"]}}),
    # Store operations the page does not use are refused like any other.
    ("shell", "store_keys", {"path": "settings.json"},
     {"rejected": "shell operation store_keys is not permitted for the page", "isString": True}),
    # The folder picker answers one path: asking for several is refused before it opens.
    ("shell", "pick_folder", {"directory": True, "multiple": True},
     {"rejected": 'pick_folder picks one path: "multiple" must be false', "isString": True}),
    ("shell", "store_load", {"path": "../escape.json"},
     {"rejected": "store path ../escape.json is not a plain file name", "isString": True}),
]


def main():
    app = sys.argv[1]
    failures = []
    with Session(app) as session:
        for kind, name, args, expected in CASES:
            got = session.execute_async(CALL, kind, name, args)
            if got != expected:
                failures.append(f"{kind}('{name}', {json.dumps(args)}): expected {expected}, got {got}")
        # Results keep the backend's key order: the first volume's keys as written.
        keys = session.execute_async(
            "const done = arguments[0]; window.__CORVANE__.invoke('list_volumes', {})"
            ".then((v) => done(v.length ? Object.keys(v[0]) : []))")
        if keys[:2] != ["name", "mountPoint"]:
            failures.append(f"list_volumes keys out of order: {keys}")
        channel = session.execute("return window.__CORVANE__.createChannel(() => {});")
        if not isinstance(channel, int) or channel <= 0:
            failures.append(f"createChannel answered {channel}")

    settings = os.path.join(os.environ["XDG_CONFIG_HOME"], "dev.corvane.Corvane", "settings.json")
    with open(settings) as file:
        stored = json.load(file)
    if stored != {"roots": {"recentRoots": ["/b", "/a"], "favoriteRoots": ["/c"]}}:
        failures.append(f"settings file holds {stored}")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"{len(CASES)} bridge calls settled as expected; settings file written")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
