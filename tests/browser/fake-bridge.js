// A stand-in for the application's bridge, installed before the page loads. It answers the
// commands from a generated tree and records every call in window.__calls.
(() => {
  const config = Object.assign(
    { bulkFolders: 5, bulkChildren: 1200, depth: 8, batches: 20, batchSize: 2000, longName: false },
    window.__fakeConfig || {},
  );
  const ROOT = "/data";
  const longName = "a-very-long-file-name-that-keeps-going-and-going-well-past-any-column-width-of-the-table-" + "x".repeat(80) + ".bin";

  // The generated tree. `added` names folders (by path) that a refresh found new files in, and how
  // many: those files come right after their folder, so every node after it is numbered anew, as
  // in a refreshed scan's tree.
  function generate(added = {}) {
    const nodes = [];
    function add(parent, name, kind, size) {
      const node = {
        id: nodes.length,
        name,
        path: parent ? `${parent.path}/${name}` : name,
        kind,
        logicalBytes: size,
        allocatedBytes: kind === "symlink" ? null : size === 0 ? 0 : Math.ceil(size / 4096) * 4096,
        fileCount: kind === "file" ? 1 : 0,
        directoryCount: kind === "directory" ? 1 : 0,
        symlinkCount: kind === "symlink" ? 1 : 0,
        childCount: 0,
        percentOfRoot: 0,
        skipped: null,
        filesystemType: null,
        linkCount: kind === "file" ? 1 : 0,
        linkOf: null,
        children: [],
        parent: parent ? parent.id : -1,
      };
      nodes.push(node);
      if (parent) {
        parent.children.push(node.id);
        parent.childCount++;
      }
      for (let i = 1; i <= (added[node.path] ?? 0); i++) add(node, `new-${i}.txt`, "file", 5000 * i);
      return node;
    }

    let seed = 7;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);

    const root = add(null, ROOT, "directory", 0);
    for (let b = 0; b < config.bulkFolders; b++) {
      const folder = add(root, `bulk-${b}`, "directory", 0);
      for (let i = 0; i < config.bulkChildren; i++) {
        add(folder, `item-${b}-${String(i).padStart(5, "0")}${i % 3 === 0 ? "" : i % 3 === 1 ? ".bin" : ".log"}`, "file", Math.floor(random() * 50_000_000));
      }
    }
    let deep = add(root, "deep", "directory", 0);
    for (let d = 1; d < config.depth; d++) {
      add(deep, `note-${d}.txt`, "file", 1000 * d);
      deep = add(deep, `level-${d}`, "directory", 0);
    }
    add(deep, "bottom.txt", "file", 12345);
    add(root, "empty-dir", "directory", 0);
    if (config.unreadable) add(root, "locked", "directory", 0).errorText = "Permission denied (os error 13)";
    add(root, "link", "symlink", 0);
    add(root, config.longName ? longName : "huge.bin", "file", config.hugeBytes ?? 60_000_000_000);
    // With `marks`: folders kept without being entered (mounts of other kinds, an exclusion) and
    // a second name of a file counted at its first.
    if (config.marks) {
      const kept = [
        ["scratch", "otherFilesystem", "tmpfs"],
        ["proc", "kernelFilesystem", "proc"],
        ["share", "networkFilesystem", "nfs4"],
        ["node_modules", "excluded", null],
      ];
      for (const [name, skipped, type] of kept) Object.assign(add(root, name, "directory", 0), { skipped, filesystemType: type });
      const counted = nodes.find((n) => n.name === "bottom.txt");
      counted.linkCount = 2;
      Object.assign(add(root, "bottom-copy.txt", "file", counted.logicalBytes), { linkCount: 2, linkOf: counted.id, uncounted: true });
    }

    // Sizes and counts bottom-up: children always have larger ids than their parents.
    for (let id = nodes.length - 1; id > 0; id--) {
      const node = nodes[id];
      if (node.uncounted) continue;
      const parent = nodes[node.parent];
      parent.logicalBytes += node.logicalBytes;
      parent.allocatedBytes = (parent.allocatedBytes ?? 0) + (node.allocatedBytes ?? 0);
      parent.fileCount += node.fileCount;
      parent.directoryCount += node.directoryCount;
      parent.symlinkCount += node.symlinkCount;
    }
    for (const node of nodes) node.percentOfRoot = node.uncounted ? 0 : (node.logicalBytes / root.logicalBytes) * 100;
    const summary = {
      root: ROOT,
      totalLogicalBytes: root.logicalBytes,
      totalAllocatedBytes: root.allocatedBytes,
      fileCount: root.fileCount,
      directoryCount: root.directoryCount,
      symlinkCount: root.symlinkCount,
      errorCount: 3,
      cancelled: false,
      otherFilesystems: nodes.filter((n) => n.skipped && n.skipped !== "excluded").length,
      excludedEntries: nodes.filter((n) => n.skipped === "excluded").length,
      uncountedLinks: nodes.filter((n) => n.uncounted).length,
    };
    return { nodes, root, summary, added };
  }
  const walked = generate();

  const info = ({ children, parent, uncounted, ...rest }) => rest;
  const KIND_RANK = { directory: 0, file: 1, symlink: 2, other: 3 };
  function compare(a, b, by) {
    if (by === "name") return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
    if (by === "kind") return KIND_RANK[a.kind] - KIND_RANK[b.kind] || (a.name < b.name ? -1 : 1);
    if (by === "allocatedBytes") return (a.allocatedBytes ?? -1) - (b.allocatedBytes ?? -1) || a.id - b.id;
    return a.logicalBytes - b.logicalBytes || a.id - b.id;
  }

  const channels = new Map();
  const scans = new Map();
  const calls = (window.__calls = []);
  const trashed = (window.__trashed = []);
  // The settings file: kept in the tab's session storage, so a reload reads back what was saved.
  const store = (window.__store = new Map(JSON.parse(sessionStorage.getItem("__fakeStore") ?? "[]")));
  let nextScan = 1;

  const fail = (kind, message) => Promise.reject({ kind, message: kind.startsWith("scanNot") ? { scan_id: message } : { message } });

  // A ready scan and its tree's nodes, or the error the backend answers.
  function lookup(scanId) {
    const scan = scans.get(scanId);
    if (!scan) return { error: { kind: "scanNotFound", message: { scan_id: scanId } } };
    if (scan.status !== "complete" && scan.status !== "cancelled") return { error: { kind: "scanNotReady", message: { scan_id: scanId } } };
    return { scan, nodes: scan.tree.nodes };
  }

  function status(scanId) {
    const scan = scans.get(scanId);
    return { scanId, status: scan.status, stale: scan.stale, summary: scan.status === "complete" ? scan.tree.summary : null, errorMessage: scan.errorMessage };
  }

  // An item action's node: refused when the path the page was shown for it is another, as the
  // backend refuses, so that nothing is done to an item the user did not point at.
  function item(scan_id, node_id, expected_path) {
    const { error, nodes } = lookup(scan_id);
    if (error) return { error };
    const node = nodes[node_id];
    if (!node) return { error: { kind: "invalidNode", message: { message: `node ${node_id} does not exist in this scan` } } };
    if (expected_path !== undefined && expected_path !== node.path) {
      return { error: { kind: "invalidNode", message: { message: `node ${node_id} is ${node.path}, not the expected ${expected_path}` } } };
    }
    return { node };
  }

  // Events go out in batches, each batch in one turn of the page, like the application does.
  function runScan(scanId, send) {
    const scan = scans.get(scanId);
    const { summary } = scan.tree;
    let entries = 0;
    let bytes = 0;
    const batch = (n) => {
      if (scan.cancelled) {
        scan.status = "cancelled";
        send({ type: "cancelled", summary: { ...summary, cancelled: true } });
        return;
      }
      if (n === config.batches) {
        scan.status = "complete";
        send({ type: "completed", summary });
        return;
      }
      for (let i = 0; i < config.batchSize; i++) {
        entries++;
        bytes += 4096;
        send({ type: "progress", entriesScanned: entries, bytesScanned: bytes, currentPath: `${ROOT}/bulk-${n % 5}/${config.longName ? longName + "/" : ""}item-${entries}` });
      }
      if (n === 0) for (let e = 0; e < 3; e++) send({ type: "error", path: `${ROOT}/locked-${e}`, message: "permission denied" });
      setTimeout(() => batch(n + 1), config.batchDelay ?? 5);
    };
    send({ type: "started", root: ROOT });
    setTimeout(() => batch(0), 5);
  }

  const commands = {
    list_volumes: () => [
      { name: "System", mountPoint: "/", fileSystem: "ext4", totalBytes: 500e9, availableBytes: 120e9, isRemovable: false },
      { name: config.longName ? "An external disk with a very long label that cannot fit in the sidebar" : "Data", mountPoint: ROOT, fileSystem: "ext4", totalBytes: 4e12, availableBytes: 1e12, isRemovable: true },
    ],
    start_scan: ({ root: path, progress_channel }) => {
      if (path === "/bad") return fail("invalidPath", "/bad: No such file or directory");
      const scanId = `scan-${nextScan++}`;
      scans.set(scanId, { status: "running", stale: false, cancelled: false, errorMessage: null, tree: walked });
      const send = channels.get(progress_channel);
      if (path === "/fail") {
        // The walk cannot begin: no event, only the status tells.
        setTimeout(() => Object.assign(scans.get(scanId), { status: "failed", errorMessage: "failed to read metadata for /fail: Permission denied" }), 50);
      } else if (path !== "/hang") {
        runScan(scanId, send);
      }
      return { scanId };
    },
    cancel_scan: ({ scan_id }) => {
      const scan = scans.get(scan_id);
      if (!scan) return fail("scanNotFound", scan_id);
      scan.cancelled = true;
      return status(scan_id);
    },
    get_scan_summary: ({ scan_id }) => (scans.has(scan_id) ? status(scan_id) : fail("scanNotFound", scan_id)),
    // A folder walked again: a new scan whose tree has `refreshAdds` (3) new files in the folder,
    // numbered anew. The old scan stays as it was.
    refresh_folder: ({ scan_id, node_id, progress_channel }) => {
      const { error, scan, nodes } = lookup(scan_id);
      if (error) return Promise.reject(error);
      const folder = nodes[node_id];
      if (!folder || folder.kind !== "directory") return fail("invalidNode", `node ${node_id} is no folder of this scan`);
      const scanId = `scan-${nextScan++}`;
      const added = { ...scan.tree.added, [folder.path]: (scan.tree.added[folder.path] ?? 0) + (config.refreshAdds ?? 3) };
      const refreshed = { status: "running", stale: false, cancelled: false, errorMessage: null, tree: generate(added), refreshed: true };
      scans.set(scanId, refreshed);
      const send = channels.get(progress_channel);
      send({ type: "started", root: folder.path });
      setTimeout(() => {
        refreshed.status = "complete";
        send({ type: "completed", summary: refreshed.tree.summary });
      }, 20);
      return { scanId };
    },
    // The backend's rules in short: at most 1,000 patterns, none empty, none over 4 KiB, every
    // bracket closed.
    check_exclusions: ({ patterns }) => {
      if (patterns.length > 1000) return fail("invalidPath", `${patterns.length} exclusions: at most 1000 are allowed`);
      for (const pattern of patterns) {
        if (pattern === "") return fail("invalidPath", "an exclusion is empty");
        if (new TextEncoder().encode(pattern).length > 4096) return fail("invalidPath", `exclusion ${pattern.slice(0, 40)}…: longer than 4096 bytes`);
        if (/\[[^\]]*$/.test(pattern)) return fail("invalidPath", `exclusion ${pattern}: "[" is not closed by "]"`);
      }
      return null;
    },
    release_scan: ({ scan_id }) => {
      if (!scans.delete(scan_id)) return fail("scanNotFound", scan_id);
      return null;
    },
    get_children: ({ scan_id, node_id, sort, offset, limit }) => {
      const { error, nodes } = lookup(scan_id);
      if (error) return Promise.reject(error);
      const node = nodes[node_id ?? 0];
      if (!node || (config.failChildrenOf && node.name === config.failChildrenOf)) return fail("invalidNode", `node ${node_id} does not exist in this scan`);
      const sign = sort.direction === "asc" ? 1 : -1;
      const items = node.children.map((id) => nodes[id]).sort((a, b) => sign * compare(a, b, sort.by));
      return { items: items.slice(offset, offset + Math.min(limit, 5000)).map(info), total: items.length, offset, limit };
    },
    get_top_items: ({ scan_id, kind, limit }) => {
      const { error, nodes } = lookup(scan_id);
      if (error) return Promise.reject(error);
      const wanted = kind === "files" ? "file" : "directory";
      return nodes.filter((n) => n.kind === wanted && n.id !== 0).sort((a, b) => b.logicalBytes - a.logicalBytes).slice(0, limit).map(info);
    },
    get_extension_breakdown: ({ scan_id, limit }) => {
      const { error, nodes } = lookup(scan_id);
      if (error) return Promise.reject(error);
      const groups = new Map();
      for (const n of nodes) {
        if (n.kind !== "file") continue;
        const dot = n.name.lastIndexOf(".");
        const ext = dot > 0 ? n.name.slice(dot + 1) : "no extension";
        const g = groups.get(ext) ?? { extension: ext, logicalBytes: 0, allocatedBytes: 0, fileCount: 0 };
        g.logicalBytes += n.logicalBytes;
        g.allocatedBytes += n.allocatedBytes;
        g.fileCount++;
        groups.set(ext, g);
      }
      return [...groups.values()].sort((a, b) => b.logicalBytes - a.logicalBytes).slice(0, limit);
    },
    // A slice-and-dice stand-in for the engine's layout: the same answer shape, pre-order tiles
    // with depths, each folder's children side by side across its longer side.
    get_treemap: ({ scan_id, node_id, width, height, measure }) => {
      const { error, nodes } = lookup(scan_id);
      if (error) return Promise.reject(error);
      const top = nodes[node_id ?? 0];
      if (!top) return fail("invalidNode", `node ${node_id} does not exist in this scan`);
      const sizeOf = (n) => (measure === "allocatedBytes" ? (n.allocatedBytes ?? n.logicalBytes) : n.logicalBytes);
      const extensions = ["bin", "log", "txt"];
      const tiles = [];
      const place = (n, x0, y0, x1, y1, depth) => {
        const x = Math.round(x0), y = Math.round(y0), w = Math.round(x1) - x, h = Math.round(y1) - y;
        if (w <= 0 || h <= 0) return;
        const dot = n.name.lastIndexOf(".");
        const colour = n.kind === "directory" ? 0 : n.kind !== "file" ? 1 : 2 + Math.max(-1, extensions.indexOf(dot > 0 ? n.name.slice(dot + 1) : "")) ;
        tiles.push(n.id, x, y, w, h, depth, colour === 1 && n.kind === "file" ? 1 : colour);
        const kids = n.children.map((id) => nodes[id]).filter((c) => sizeOf(c) > 0 && (w * h * sizeOf(c)) / sizeOf(n) >= 4);
        if (n.kind !== "directory" || kids.length === 0 || tiles.length / 7 > 20000) return;
        kids.sort((a, b) => sizeOf(b) - sizeOf(a) || a.id - b.id);
        const total = sizeOf(n);
        const wide = x1 - x0 >= y1 - y0;
        let at = wide ? x0 : y0;
        for (const kid of kids) {
          const end = at + (sizeOf(kid) / total) * (wide ? x1 - x0 : y1 - y0);
          if (wide) place(kid, at, y0, end, y1, depth + 1);
          else place(kid, x0, at, x1, end, depth + 1);
          at = end;
        }
        const far = wide ? x1 : y1;
        if (Math.round(far) > Math.round(at)) tiles.push(n.id, ...(wide ? [Math.round(at), y, Math.round(far) - Math.round(at), h] : [x, Math.round(at), w, Math.round(far) - Math.round(at)]), depth + 1, 0);
      };
      if (sizeOf(top) > 0) place(top, 0, 0, width, height, 0);
      // As the backend labels them: every tile of at least 48 × 18 but the root and folders' rests.
      const labels = [];
      const ids = [];
      for (let i = 0; i < tiles.length / 7; i++) {
        const [id, , , w, h, depth] = tiles.slice(i * 7, i * 7 + 6);
        ids[depth] = id;
        if (depth > 0 && ids[depth - 1] !== id && w >= 48 && h >= 18) labels.push([i, nodes[id].name, sizeOf(nodes[id])]);
      }
      return { nodeId: top.id, width, height, measure, totalBytes: sizeOf(top), truncated: false, extensions, tiles, labels };
    },
    get_node_path: ({ scan_id, node_id }) => {
      const { error, nodes } = lookup(scan_id);
      if (error) return Promise.reject(error);
      if (!nodes[node_id]) return fail("invalidNode", `node ${node_id} does not exist in this scan`);
      const path = [];
      for (let n = nodes[node_id]; n; n = n.parent >= 0 ? nodes[n.parent] : null) path.unshift(info(n));
      return path;
    },
    // Names compared with ASCII-only case folding: a part of the name, or with * or ? a glob
    // over the whole name; largest first, ties by id, at most 1,000.
    find_nodes: ({ scan_id, query, limit }) => {
      const { error, nodes } = lookup(scan_id);
      if (error) return Promise.reject(error);
      if (typeof query !== "string" || query === "") return Promise.reject("find_nodes: the query is empty");
      if (new TextEncoder().encode(query).length > 1024) return Promise.reject("find_nodes: the query is longer than 1024 bytes");
      const fold = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());
      const wanted = fold(query);
      let matches;
      if (/[*?]/.test(wanted)) {
        const source = [...wanted].map((c) => (c === "*" ? ".*" : c === "?" ? "." : c.replace(/[.+^${}()|[\]\\]/g, "\\$&"))).join("");
        const pattern = new RegExp(`^${source}$`, "su");
        matches = (name) => pattern.test(fold(name));
      } else {
        matches = (name) => fold(name).includes(wanted);
      }
      const found = nodes.filter((n) => n.id !== 0 && matches(n.name)).sort((a, b) => b.logicalBytes - a.logicalBytes || a.id - b.id);
      return { total: found.length, items: found.slice(0, Math.min(limit, 1000)).map(info) };
    },
    reveal_item: ({ scan_id, node_id, expected_path }) => {
      const { error } = item(scan_id, node_id, expected_path);
      return error ? Promise.reject(error) : null;
    },
    open_item: ({ scan_id, node_id, expected_path }) => {
      const { error, node } = item(scan_id, node_id, expected_path);
      if (error) return Promise.reject(error);
      return node.kind === "symlink" ? fail("io", "no application is registered for this item") : null;
    },
    // What went to the trash is kept in window.__trashed, by path.
    trash_item: ({ scan_id, node_id, expected_path }) => {
      const { error, node } = item(scan_id, node_id, expected_path);
      if (error) return Promise.reject(error);
      if (node_id === 0) return fail("unsafePath", "refusing to trash the scan root");
      trashed.push(node.path);
      scans.get(scan_id).stale = true;
      return status(scan_id);
    },
  };

  // With `holdRefreshed`, a refreshed scan's results wait until window.__letRefreshedThrough().
  let letThrough;
  const refreshedHeld = new Promise((resolve) => (letThrough = resolve));
  window.__letRefreshedThrough = () => letThrough();
  const RESULTS = new Set(["get_children", "get_top_items", "get_extension_breakdown"]);
  const held = (command, args) => config.holdRefreshed && RESULTS.has(command) && scans.get(args.scan_id)?.refreshed === true;

  // After window.__holdFind() searches wait until window.__letFindThrough().
  let findGate = Promise.resolve();
  let openFindGate = () => undefined;
  window.__holdFind = () => {
    findGate = new Promise((resolve) => (openFindGate = resolve));
  };
  window.__letFindThrough = () => openFindGate();

  let nextChannel = 1;
  window.__CORVANE__ = {
    invoke(command, args) {
      calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
      const handler = commands[command];
      if (!handler) return Promise.reject(`unknown command ${command}`);
      const turn = new Promise((resolve) => setTimeout(resolve, 1));
      const gate = held(command, args) ? refreshedHeld : command === "find_nodes" ? findGate : null;
      return (gate ? turn.then(() => gate) : turn).then(() => handler(args));
    },
    shell(operation, args) {
      calls.push({ command: `shell:${operation}`, args: JSON.parse(JSON.stringify(args)) });
      switch (operation) {
        case "pick_folder":
          return config.pickFails ? Promise.reject("the folder picker is not available") : Promise.resolve(config.pick ?? null);
        case "store_load":
          return Promise.resolve(null);
        case "store_get":
          if (store.has(args.key)) return Promise.resolve(JSON.parse(store.get(args.key)));
          return Promise.resolve(args.key === "roots" ? (config.stored ?? null) : null);
        case "store_set":
          store.set(args.key, JSON.stringify(args.value));
          sessionStorage.setItem("__fakeStore", JSON.stringify([...store]));
          return Promise.resolve(null);
        case "store_save":
          return config.saveFails ? Promise.reject("the settings file cannot be written") : Promise.resolve(null);
        default:
          return Promise.reject(`unknown shell operation ${operation}`);
      }
    },
    createChannel(onMessage) {
      const id = nextChannel++;
      channels.set(id, onMessage);
      return id;
    },
  };
  window.__fakeTree = { size: walked.nodes.length, rootBytes: walked.root.logicalBytes };
})();
