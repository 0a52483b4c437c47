"""A minimal WebDriver client for driving `corvane-automation` through WebKitWebDriver."""
import json
import os
import socket
import subprocess
import time
import urllib.request


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Session:
    """Starts WebKitWebDriver and one session on `binary`; use as a context manager."""

    def __init__(self, binary):
        self.port = _free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                urllib.request.urlopen(self.base + "/status", timeout=1)
                break
            except OSError:
                time.sleep(0.1)
        capabilities = {"webkitgtk:browserOptions": {"binary": os.path.abspath(binary), "args": []}}
        self.id = self.request("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})["sessionId"]
        self.request("POST", f"/session/{self.id}/timeouts", {"script": 900_000})

    def request(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=900) as answer:
            return json.load(answer)["value"]

    def execute(self, script, *args):
        return self.request("POST", f"/session/{self.id}/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.request("POST", f"/session/{self.id}/execute/async", {"script": script, "args": list(args)})

    def close(self):
        try:
            self.request("DELETE", f"/session/{self.id}")
        except OSError:
            pass
        self.driver.terminate()
        self.driver.wait()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def process_children(pid):
    """Every process below `pid`."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        for child, its_parent in parents.items():
            if its_parent == parent:
                found.append(child)
                frontier.append(child)
    return found
