import { currentBridge, type ShellBridge } from "./bridge";
import { readScanEventLines } from "./eventLines";
import { mockBackend } from "./mock";
import { withAncestorPaths, type NodePathRecord } from "./nodePath";
import { savedScansClient, type SavedScansClient } from "./savedScansClient";
import { normalizeSettings, DEFAULT_SETTINGS } from "../settings/settings";
import { normalizeLayout } from "../settings/layout";
import { normalizeTheme, type ThemeChoice } from "../settings/theme";
import { normalizeExclusions, normalizeScanChoices, type ScanChoices } from "../settings/scanOptions";
import type {
  ChildrenPage,
  ErrorsPage,
  ExtensionStat,
  FindAnswer,
  LayoutSettings,
  NodeInfo,
  ScanEvent,
  ScanOptions,
  RestoreItemsAnswer,
  ScanStatus,
  Settings,
  SizeMeasure,
  SortSpec,
  StartScanResult,
  TopKind,
  TrashItemsAnswer,
  TreemapAnswer,
  VolumeInfo,
} from "./types";

// Everything the page asks of the backend or of the application shell. The workspace depends on
// this shape only, so tests hand it a fake.
export interface BackendClient extends SavedScansClient {
  listVolumes(): Promise<VolumeInfo[]>;
  pickFolder(): Promise<string | null>;
  // The native file chooser for a scan file to open, and the save dialog for an export.
  pickScanFile(): Promise<string | null>;
  pickExportFile(suggestedName: string): Promise<string | null>;
  getSettings(): Promise<Settings>;
  saveSettings(settings: Settings): Promise<void>;
  startScan(root: string, options: ScanOptions, onEvent: (event: ScanEvent) => void): Promise<StartScanResult>;
  openScanFile(path: string, onEvent: (event: ScanEvent) => void): Promise<StartScanResult>;
  exportScan(scanId: string, path: string): Promise<void>;
  cancelScan(scanId: string): Promise<ScanStatus>;
  getScanSummary(scanId: string): Promise<ScanStatus>;
  getChildren(scanId: string, nodeId: number | null, sort: SortSpec, offset: number, limit: number): Promise<ChildrenPage>;
  getTopItems(scanId: string, kind: TopKind, limit: number): Promise<NodeInfo[]>;
  getExtensionBreakdown(scanId: string, limit: number): Promise<ExtensionStat[]>;
  // The three actions on a file of this computer name the node and the path the user was shown
  // for it (`NodeInfo.path` as received): the backend refuses with invalidNode when the node's
  // path is another, so an id read against the wrong tree can never reach another file.
  revealItem(scanId: string, nodeId: number, expectedPath: string): Promise<void>;
  openItem(scanId: string, nodeId: number, expectedPath: string): Promise<void>;
  trashItem(scanId: string, nodeId: number, expectedPath: string): Promise<ScanStatus>;
  // Several items of one scan, each with the path the user was shown; one result per item.
  trashItems(scanId: string, items: readonly { nodeId: number; expectedPath: string }[]): Promise<TrashItemsAnswer>;
  // Items this program moved to the trash, back to where they were; one result per id.
  restoreItems(trashIds: readonly string[]): Promise<RestoreItemsAnswer>;
  refreshFolder(scanId: string, nodeId: number, onEvent: (event: ScanEvent) => void): Promise<StartScanResult>;
  releaseScan(scanId: string): Promise<void>;
  getErrors(scanId: string, offset: number, limit: number): Promise<ErrorsPage>;
  getTreemap(scanId: string, nodeId: number | null, width: number, height: number, measure: SizeMeasure): Promise<TreemapAnswer>;
  // The records from the scan root down to the node, each with its path (the answer carries the
  // root's and the node's; the folders' between are cut from the node's: nodePath.ts).
  getNodePath(scanId: string, nodeId: number): Promise<NodeInfo[]>;
  // The entries whose names match `query` (a part of the name, or a glob with * or ?).
  findNodes(scanId: string, query: string, limit: number): Promise<FindAnswer>;
  getLayout(): Promise<LayoutSettings>;
  saveLayout(layout: LayoutSettings): Promise<void>;
  getTheme(): Promise<ThemeChoice>;
  saveTheme(theme: ThemeChoice): Promise<void>;
  // The walk's stored choices and exclusions, each under a key of its own.
  getScanChoices(): Promise<ScanChoices>;
  saveScanChoices(choices: ScanChoices): Promise<void>;
  getExclusions(): Promise<string[]>;
  saveExclusions(exclusions: readonly string[]): Promise<void>;
  // Fails with the backend's text naming the first pattern it refuses, and why.
  checkExclusions(patterns: readonly string[]): Promise<void>;
}

const SETTINGS_FILE = "settings.json";
const SETTINGS_KEY = "roots";
const LAYOUT_KEY = "layout";
const THEME_KEY = "theme";
const SCAN_CHOICES_KEY = "scanOptions";
const EXCLUSIONS_KEY = "exclusions";

async function loadStoredSettings(bridge: ShellBridge): Promise<Settings> {
  await bridge.shell("store_load", { path: SETTINGS_FILE });
  const value = await bridge.shell("store_get", { path: SETTINGS_FILE, key: SETTINGS_KEY });
  return normalizeSettings(value);
}

async function storeSettings(bridge: ShellBridge, settings: Settings): Promise<void> {
  const normalized = normalizeSettings(settings);
  await bridge.shell("store_load", { path: SETTINGS_FILE });
  await bridge.shell("store_set", { path: SETTINGS_FILE, key: SETTINGS_KEY, value: normalized });
  // The store is written at once; nothing relies on the store saving by itself.
  await bridge.shell("store_save", { path: SETTINGS_FILE });
}

// A page choice stored beside the roots under a key of its own: the settings file inside the
// application, the browser's storage outside it. What cannot be read is passed on as null.
async function loadChoice(key: string): Promise<unknown> {
  const bridge = currentBridge();
  if (bridge) {
    await bridge.shell("store_load", { path: SETTINGS_FILE });
    return bridge.shell("store_get", { path: SETTINGS_FILE, key });
  }
  const text = globalThis.localStorage?.getItem(key);
  if (!text) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

async function storeChoice(key: string, value: unknown): Promise<void> {
  const bridge = currentBridge();
  if (!bridge) {
    globalThis.localStorage?.setItem(key, JSON.stringify(value));
    return;
  }
  await bridge.shell("store_load", { path: SETTINGS_FILE });
  await bridge.shell("store_set", { path: SETTINGS_FILE, key, value });
  await bridge.shell("store_save", { path: SETTINGS_FILE });
}

function loadLocalSettings(): Settings {
  const text = globalThis.localStorage?.getItem(SETTINGS_KEY);
  if (!text) return { ...DEFAULT_SETTINGS };
  return normalizeSettings(JSON.parse(text));
}

function storeLocalSettings(settings: Settings): void {
  globalThis.localStorage?.setItem(SETTINGS_KEY, JSON.stringify(normalizeSettings(settings)));
}

// A scan's event channel. Where the bridge hands batches over as JSON lines, only the events that
// change what the page shows are parsed (see readScanEventLines).
function scanChannel(bridge: ShellBridge, onEvent: (event: ScanEvent) => void): number {
  if (bridge.createLineChannel) return bridge.createLineChannel((text) => readScanEventLines(text, onEvent));
  return bridge.createChannel((message) => onEvent(message as ScanEvent));
}

// Each operation decides on its own call whether it goes to the application or to the sample
// data, so a page that gains or loses the bridge object follows at once.
export const client: BackendClient = {
  ...savedScansClient,

  async listVolumes() {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.listVolumes();
    return (await bridge.invoke("list_volumes", {})) as VolumeInfo[];
  },

  async pickFolder() {
    const bridge = currentBridge();
    if (!bridge) return "/";
    const picked = await bridge.shell("pick_folder", { directory: true, multiple: false });
    return typeof picked === "string" ? picked : null;
  },

  async pickScanFile() {
    const bridge = currentBridge();
    if (!bridge) return "/samples/server.json";
    const picked = await bridge.shell("pick_scan_file", {});
    return typeof picked === "string" ? picked : null;
  },

  async pickExportFile(suggestedName) {
    const bridge = currentBridge();
    if (!bridge) return null;
    const picked = await bridge.shell("pick_export_file", { name: suggestedName });
    return typeof picked === "string" ? picked : null;
  },

  async getSettings() {
    const bridge = currentBridge();
    return bridge ? loadStoredSettings(bridge) : loadLocalSettings();
  },

  async saveSettings(settings) {
    const bridge = currentBridge();
    if (bridge) await storeSettings(bridge, settings);
    else storeLocalSettings(settings);
  },

  async startScan(root, options, onEvent) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.startScan(root, onEvent);
    const channel = scanChannel(bridge, onEvent);
    return (await bridge.invoke("start_scan", { root, options, progress_channel: channel })) as StartScanResult;
  },

  async openScanFile(path, onEvent) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.startScan("/srv", onEvent);
    const channel = scanChannel(bridge, onEvent);
    return (await bridge.invoke("open_scan_file", { path, progress_channel: channel })) as StartScanResult;
  },

  async exportScan(scanId, path) {
    const bridge = currentBridge();
    if (!bridge) return;
    await bridge.invoke("export_scan", { scan_id: scanId, path });
  },

  async cancelScan(scanId) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.status(scanId, "cancelled", false);
    return (await bridge.invoke("cancel_scan", { scan_id: scanId })) as ScanStatus;
  },

  async getScanSummary(scanId) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.status(scanId, "complete", false);
    return (await bridge.invoke("get_scan_summary", { scan_id: scanId })) as ScanStatus;
  },

  async getChildren(scanId, nodeId, sort, offset, limit) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.children(sort, offset, limit);
    return (await bridge.invoke("get_children", { scan_id: scanId, node_id: nodeId, sort, offset, limit })) as ChildrenPage;
  },

  async getTopItems(scanId, kind, limit) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.topItems(kind, limit);
    return (await bridge.invoke("get_top_items", { scan_id: scanId, kind, limit })) as NodeInfo[];
  },

  async getExtensionBreakdown(scanId, limit) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.extensions(limit);
    return (await bridge.invoke("get_extension_breakdown", { scan_id: scanId, limit })) as ExtensionStat[];
  },

  async revealItem(scanId, nodeId, expectedPath) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.checkItem(nodeId, expectedPath);
    await bridge.invoke("reveal_item", { scan_id: scanId, node_id: nodeId, expected_path: expectedPath });
  },

  async openItem(scanId, nodeId, expectedPath) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.checkItem(nodeId, expectedPath);
    await bridge.invoke("open_item", { scan_id: scanId, node_id: nodeId, expected_path: expectedPath });
  },

  async trashItem(scanId, nodeId, expectedPath) {
    const bridge = currentBridge();
    if (!bridge) {
      mockBackend.checkItem(nodeId, expectedPath);
      return mockBackend.status(scanId, "complete", true);
    }
    return (await bridge.invoke("trash_item", { scan_id: scanId, node_id: nodeId, expected_path: expectedPath })) as ScanStatus;
  },

  async trashItems(scanId, items) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.trashItems(scanId, items);
    const list = items.map((item) => ({ node_id: item.nodeId, expected_path: item.expectedPath }));
    return (await bridge.invoke("trash_items", { scan_id: scanId, items: list })) as TrashItemsAnswer;
  },

  async restoreItems(trashIds) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.restoreItems(trashIds);
    return (await bridge.invoke("restore_items", { trash_ids: trashIds })) as RestoreItemsAnswer;
  },

  async refreshFolder(scanId, nodeId, onEvent) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.refreshFolder(onEvent);
    const channel = scanChannel(bridge, onEvent);
    return (await bridge.invoke("refresh_folder", { scan_id: scanId, node_id: nodeId, progress_channel: channel })) as StartScanResult;
  },

  async releaseScan(scanId) {
    const bridge = currentBridge();
    if (bridge) await bridge.invoke("release_scan", { scan_id: scanId });
  },

  async getErrors(scanId, offset, limit) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.errors(offset, limit);
    return (await bridge.invoke("get_errors", { scan_id: scanId, offset, limit })) as ErrorsPage;
  },

  async getTreemap(scanId, nodeId, width, height, measure) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.treemap(nodeId, width, height, measure);
    return (await bridge.invoke("get_treemap", { scan_id: scanId, node_id: nodeId, width, height, measure })) as TreemapAnswer;
  },

  async getNodePath(scanId, nodeId) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.nodePath(nodeId);
    return withAncestorPaths((await bridge.invoke("get_node_path", { scan_id: scanId, node_id: nodeId })) as NodePathRecord[]);
  },

  async findNodes(scanId, query, limit) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.find(query, limit);
    return (await bridge.invoke("find_nodes", { scan_id: scanId, query, limit })) as FindAnswer;
  },

  async getLayout() {
    return normalizeLayout(await loadChoice(LAYOUT_KEY));
  },

  async saveLayout(layout) {
    await storeChoice(LAYOUT_KEY, normalizeLayout(layout));
  },

  async getTheme() {
    return normalizeTheme(await loadChoice(THEME_KEY));
  },

  async saveTheme(theme) {
    await storeChoice(THEME_KEY, normalizeTheme(theme));
  },

  async getScanChoices() {
    return normalizeScanChoices(await loadChoice(SCAN_CHOICES_KEY));
  },

  async saveScanChoices(choices) {
    await storeChoice(SCAN_CHOICES_KEY, normalizeScanChoices(choices));
  },

  async getExclusions() {
    return normalizeExclusions(await loadChoice(EXCLUSIONS_KEY));
  },

  async saveExclusions(exclusions) {
    await storeChoice(EXCLUSIONS_KEY, normalizeExclusions(exclusions));
  },

  async checkExclusions(patterns) {
    const bridge = currentBridge();
    if (!bridge) return mockBackend.checkExclusions(patterns);
    await bridge.invoke("check_exclusions", { patterns });
  },
};
