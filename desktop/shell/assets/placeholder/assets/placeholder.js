// A stand-in page: lists the volumes through the bridge and runs a scan whose events it counts.
const bridge = window.__CORVANE__;
const $ = (id) => document.getElementById(id);

function describe(failure) {
  if (typeof failure === "string") return failure;
  return JSON.stringify(failure);
}

function gigabytes(bytes) {
  return `${(bytes / 1024 ** 3).toFixed(1)} GB`;
}

async function showVolumes() {
  const status = $("volumes-status");
  if (!bridge) {
    status.textContent = "Not running inside the application.";
    return;
  }
  try {
    const volumes = await bridge.invoke("list_volumes", {});
    status.textContent = `${volumes.length} volume(s)`;
    for (const volume of volumes) {
      const item = document.createElement("li");
      const used = volume.totalBytes - volume.availableBytes;
      item.textContent = `${volume.name || volume.mountPoint} — ${volume.mountPoint}: ` +
        `${gigabytes(used)} used of ${gigabytes(volume.totalBytes)}`;
      $("volume-list").append(item);
    }
  } catch (failure) {
    status.textContent = describe(failure);
    status.classList.add("error");
  }
}

const OPTIONS = { includeHidden: true, stayOnFilesystem: false, followSymlinks: false, computeAllocated: true };

async function scan(root) {
  let events = 0;
  let last = null;
  const began = performance.now();
  let painted = false;
  const paint = () => {
    painted = false;
    const seconds = (performance.now() - began) / 1000;
    $("scan-events").textContent = events.toLocaleString();
    $("scan-rate").textContent = seconds > 0 ? Math.round(events / seconds).toLocaleString() : "–";
    $("scan-last").textContent = last ? `${last.type} ${last.currentPath ?? last.root ?? ""}` : "–";
  };
  const channel = bridge.createChannel((message) => {
    events += 1;
    last = message;
    if (!painted) {
      painted = true;
      requestAnimationFrame(paint);
    }
  });
  try {
    await bridge.invoke("start_scan", { root, options: OPTIONS, progress_channel: channel });
  } catch (failure) {
    $("scan-last").textContent = describe(failure);
  }
}

$("scan-form").addEventListener("submit", (event) => {
  event.preventDefault();
  const root = $("scan-root").value.trim();
  if (root) scan(root);
});

$("pick-folder").addEventListener("click", async () => {
  try {
    const folder = await bridge.shell("pick_folder", { directory: true, multiple: false });
    if (folder) $("scan-root").value = folder;
  } catch (failure) {
    $("scan-last").textContent = describe(failure);
  }
});

showVolumes();
