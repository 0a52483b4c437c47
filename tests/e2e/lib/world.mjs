// A private world for one run of the application: a temporary folder holding the settings home
// (XDG_CONFIG_HOME), the data home with its trash (XDG_DATA_HOME), a cache home, and the folders
// that get scanned. Everything lives on one file system, so the trash is the data home's.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export const APP_ID = "dev.corvane.Corvane";

// The fixture tree: every file with its exact length. Directories own no bytes, a symbolic link is
// recorded as a link (never followed) and owns none either.
export const FIXTURE_FILES = [
  ["big/video.mov", 300000],
  ["big/clip.mov", 120000],
  ["docs/report.pdf", 50000],
  ["docs/notes.txt", 2000],
  ["docs/nested/deep.txt", 1000],
  ["music/song.mp3", 80000],
  ["alpha.bin", 150000],
  ["zeta.log", 10000],
  ["README", 500],
  ["trash-me.txt", 4096],
];
export const FIXTURE_EMPTY_DIRS = ["empty"];
export const FIXTURE_LINKS = [["link", "docs"]];

// What the application must show for the fixture, written out by hand.
export const FIXTURE_TOTALS = {
  logical: "701 KB", // 717,596 bytes
  files: "10",
  folders: "6", // the root counts itself
  errors: "0",
};

export function writeFixture(root) {
  fs.mkdirSync(root, { recursive: true });
  for (const [relative, length] of FIXTURE_FILES) {
    const file = path.join(root, relative);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, Buffer.alloc(length, 0x61));
  }
  for (const dir of FIXTURE_EMPTY_DIRS) fs.mkdirSync(path.join(root, dir), { recursive: true });
  for (const [name, target] of FIXTURE_LINKS) fs.symlinkSync(target, path.join(root, name));
  return root;
}

export class World {
  constructor() {
    this.dir = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), "corvane-e2e-")));
    this.configHome = path.join(this.dir, "config");
    this.dataHome = path.join(this.dir, "data");
    this.cacheHome = path.join(this.dir, "cache");
    for (const dir of [this.configHome, this.dataHome, this.cacheHome]) fs.mkdirSync(dir);
    this.settingsFile = path.join(this.configHome, APP_ID, "settings.json");
    this.trashFiles = path.join(this.dataHome, "Trash", "files");
    this.openedLog = path.join(this.dir, "opened.log");
    this.hideSystemHandlers();
  }

  // The machine's own applications for folders and files are hidden from the program (a desktop
  // file of the same name in the data home, marked Hidden, shadows the system's), so that which
  // program opens what is the world's decision, never the machine's: none, or the recording one.
  hideSystemHandlers() {
    const applications = path.join(this.dataHome, "applications");
    fs.mkdirSync(applications, { recursive: true });
    const dataDirs = (process.env.XDG_DATA_DIRS || "/usr/local/share:/usr/share").split(":").filter(Boolean);
    for (const dir of dataDirs) {
      const system = path.join(dir, "applications");
      if (!fs.existsSync(system)) continue;
      for (const name of fs.readdirSync(system)) {
        if (!name.endsWith(".desktop")) continue;
        let text;
        try {
          text = fs.readFileSync(path.join(system, name), "utf8");
        } catch {
          continue;
        }
        if (!/^MimeType=/m.test(text)) continue;
        fs.writeFileSync(path.join(applications, name), "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\n");
      }
    }
  }

  // Registers a program for folders and files that notes each path it is started with in
  // `openedLog`, one a line.
  registerRecordingOpener() {
    const script = path.join(this.dir, "record-opened.sh");
    fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${this.openedLog}'\n`, { mode: 0o755 });
    const types = ["inode/directory", "application/octet-stream", "text/plain", "application/pdf"];
    fs.writeFileSync(
      path.join(this.dataHome, "applications", "corvane-e2e-opener.desktop"),
      `[Desktop Entry]\nType=Application\nName=Recording opener\nExec=${script} %f\nMimeType=${types.join(";")};\n`,
    );
    fs.writeFileSync(
      path.join(this.configHome, "mimeapps.list"),
      `[Default Applications]\n${types.map((type) => `${type}=corvane-e2e-opener.desktop`).join("\n")}\n`,
    );
  }

  // The paths the recording opener was started with so far.
  opened() {
    return fs.existsSync(this.openedLog) ? fs.readFileSync(this.openedLog, "utf8").split("\n").filter(Boolean) : [];
  }

  // A folder below the world, made with the fixture tree inside.
  fixture(name = "fixture") {
    return writeFixture(path.join(this.dir, name));
  }

  folder(name) {
    const dir = path.join(this.dir, name);
    fs.mkdirSync(dir, { recursive: true });
    return dir;
  }

  // Writes the settings file as the application stores it: recent roots oldest first, and any
  // other keys (the scan options, the exclusions) beside them.
  seedSettings({ recentRoots = [], favoriteRoots = [] }, otherKeys = {}) {
    fs.mkdirSync(path.dirname(this.settingsFile), { recursive: true });
    fs.writeFileSync(this.settingsFile, JSON.stringify({ roots: { recentRoots, favoriteRoots }, ...otherKeys }, null, 2));
  }

  readSettings() {
    return JSON.parse(fs.readFileSync(this.settingsFile, "utf8"));
  }

  // The application's environment: its own homes and a machine without a desktop. The session
  // bus address names a socket that does not exist: left unset, the X11 display would have D-Bus
  // start a bus on demand, and with it desktop services that outlive the program.
  env() {
    const env = { ...process.env };
    for (const name of ["XDG_RUNTIME_DIR", "XDG_CURRENT_DESKTOP", "WAYLAND_DISPLAY"]) delete env[name];
    return {
      ...env,
      XDG_CONFIG_HOME: this.configHome,
      XDG_DATA_HOME: this.dataHome,
      XDG_CACHE_HOME: this.cacheHome,
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(this.dir, "no-session-bus")}`,
      GDK_BACKEND: "x11",
      GTK_A11Y: "none",
      MESA_SHADER_CACHE_DISABLE: "true",
      NO_AT_BRIDGE: "1",
      LANG: "C.UTF-8",
    };
  }

  // Removes the world. A desktop service that the program woke up (the document portal mounts
  // its folder under the runtime or cache home) may hold a mount for a moment after the program
  // ended, so removal is retried for a while and then left to the system's temporary folder.
  async remove() {
    for (let attempt = 0; ; attempt++) {
      try {
        fs.rmSync(this.dir, { recursive: true, force: true });
        return;
      } catch (error) {
        if (attempt >= 50) {
          console.warn(`left ${this.dir} behind: ${error.message}`);
          return;
        }
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
    }
  }
}
