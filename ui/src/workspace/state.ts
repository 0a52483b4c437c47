import type { ExtensionStat, LayoutSettings, ScanEvent, ScanNode, ScanOptions, Settings, SortSpec, VolumeInfo } from "../client/types";
import { DEFAULT_SETTINGS } from "../settings/settings";
import { DEFAULT_LAYOUT } from "../settings/layout";
import { DEFAULT_THEME, type ThemeChoice } from "../settings/theme";
import { foldEvents, INITIAL_SCAN_STATE, startedState, type ScanState } from "../scan-state/scanReducer";
import { DEFAULT_SCAN_CHOICES, scanOptionsFor, type ScanChoices } from "../settings/scanOptions";

export const ROOT_NODE_ID = 0;

export const DEFAULT_SORT: SortSpec = Object.freeze({ by: "logicalBytes", direction: "desc" }) as SortSpec;

// What a walk is started with until the user's stored choices have loaded.
export const DEFAULT_SCAN_OPTIONS: ScanOptions = Object.freeze(scanOptionsFor(DEFAULT_SCAN_CHOICES, []));

// A saved scan on screen: which one, and when it was saved (RFC 3339).
export interface ShownSavedScan {
  id: string;
  savedAt: string;
}

// The search by name. While it is open and has a text, its results replace the table.
export interface FindState {
  query: string;
  open: boolean;
  // The scan and text of the answer shown; the results are being searched while they differ
  // from the shown scan and the current text.
  answeredScanId: string | null;
  answeredQuery: string | null;
  total: number;
  items: readonly ScanNode[];
  failure: string | null;
  // The result Enter reveals, as an index into `items`.
  highlight: number;
}

// The results shown answer the text in the field over the tree on screen. Only then can they be
// acted on: while a new text is searched the earlier text's results stay in view, but none of
// them is highlighted, revealed or marked.
export function findAnswerCurrent(find: FindState, shownScanId: string | null): boolean {
  return shownScanId !== null && find.answeredScanId === shownScanId && find.answeredQuery === find.query;
}

export const INITIAL_FIND: FindState = {
  query: "",
  open: false,
  answeredScanId: null,
  answeredQuery: null,
  total: 0,
  items: [],
  failure: null,
  highlight: 0,
};

export interface WorkspaceState {
  volumes: readonly VolumeInfo[];
  settings: Settings;
  // The stored settings could not be read: edits stay in memory and are never saved.
  settingsUnreadable: boolean;
  // The scan being walked or loaded: the running view, Cancel, the errors and the export follow it.
  scanId: string | null;
  // The scan whose tree the table, the largest items, the search and the map show. During a
  // folder refresh it stays the refreshed scan until the refresh's results have loaded, while
  // `scanId` is already the refresh's; every item shown carries its own scan id as well.
  shownScanId: string | null;
  scan: ScanState;
  sort: SortSpec;
  children: ReadonlyMap<number, readonly ScanNode[]>;
  // How many children each loaded folder has in all; more than are loaded ends its rows with a
  // row that fetches the next page.
  childTotals: ReadonlyMap<number, number>;
  expanded: ReadonlySet<number>;
  largestFiles: readonly ScanNode[];
  largestFolders: readonly ScanNode[];
  extensions: readonly ExtensionStat[];
  currentRoot: string | null;
  // The scan file the scan on screen was read from; null for a walk of this computer.
  sourceFile: string | null;
  // The saved scan shown (read from the cache folder as it was then); null for a walk or a file.
  savedScan: ShownSavedScan | null;
  stale: boolean;
  errorMessage: string | null;
  // A line that says what an action did where nothing else shows it ("Exported to …").
  notice: string | null;
  // The selected item of the table and the map, a node of the shown scan.
  selectedId: number | null;
  // Bumped when the table should bring the selected row into view.
  revealCount: number;
  // The map's root as the records from the scan root down to it; empty for the shown scan's
  // root. The map draws the scan these records came from.
  mapPath: readonly ScanNode[];
  // Counts the snapshots of a running walk shown so far; each one asks the map anew.
  snapshotCount: number;
  // The rows and insights on screen are a walk's tree so far, until its final results replace
  // them (a folder not finished there is being walked, not left by a cancel).
  snapshotShown: boolean;
  layout: LayoutSettings;
  theme: ThemeChoice;
  find: FindState;
  // The walk's stored choices and exclusions; a folder just excluded from the table, until the
  // next scan begins (the exclusion takes effect then).
  scanChoices: ScanChoices;
  exclusions: readonly string[];
  excludedFolder: string | null;
  // Why the shown scan's root itself could not be read (so it shows nothing); null when it could.
  unreadableRoot: string | null;
}

export const INITIAL_WORKSPACE: WorkspaceState = {
  volumes: [],
  settings: DEFAULT_SETTINGS,
  settingsUnreadable: false,
  scanId: null,
  shownScanId: null,
  scan: INITIAL_SCAN_STATE,
  sort: DEFAULT_SORT,
  children: new Map(),
  childTotals: new Map(),
  expanded: new Set([ROOT_NODE_ID]),
  largestFiles: [],
  largestFolders: [],
  extensions: [],
  currentRoot: null,
  sourceFile: null,
  savedScan: null,
  stale: false,
  errorMessage: null,
  notice: null,
  selectedId: null,
  revealCount: 0,
  mapPath: [],
  snapshotCount: 0,
  snapshotShown: false,
  layout: DEFAULT_LAYOUT,
  theme: DEFAULT_THEME,
  find: INITIAL_FIND,
  scanChoices: DEFAULT_SCAN_CHOICES,
  exclusions: [],
  excludedFolder: null,
  unreadableRoot: null,
};

export interface LoadedResults {
  // The scan every record below came from.
  scanId: string;
  rootChildren: readonly ScanNode[];
  rootTotal: number;
  // Folders opened again after a refresh (by path): their children, totals and the open ids.
  // Absent, only the root is open.
  openFolders?: {
    children: ReadonlyMap<number, readonly ScanNode[]>;
    childTotals: ReadonlyMap<number, number>;
    expanded: ReadonlySet<number>;
  };
  largestFiles: readonly ScanNode[];
  largestFolders: readonly ScanNode[];
  extensions: readonly ExtensionStat[];
  stale: boolean;
}

// One folder's first children as a snapshot of a running walk answered them.
export interface SnapshotPage {
  items: readonly ScanNode[];
  total: number;
}

// The tree walked so far: the folders asked for, by id (the root's id for the first level).
// `keepOrder` keeps the rows already shown where they are, their records brought up to date, and
// adds the new ones at the end of their folder; otherwise the pages' order replaces them.
export interface LoadedSnapshot {
  scanId: string;
  pages: ReadonlyMap<number, SnapshotPage>;
  keepOrder: boolean;
}

// Every change of the screen state is one of these named actions.
export type WorkspaceAction =
  | { type: "volumesLoaded"; volumes: readonly VolumeInfo[] }
  | { type: "settingsChanged"; settings: Settings }
  | { type: "settingsLoaded"; settings: Settings }
  | { type: "settingsUnreadable" }
  // `keepShown`: the tree on screen stays underneath until the new scan's results replace it
  // (a scan file being read, which may turn out unreadable).
  | { type: "scanBegun"; root: string; sourceFile?: string; savedScan?: ShownSavedScan; keepShown?: boolean }
  // A scan begun with `keepShown` failed: the scan that stayed underneath is the screen's again.
  | { type: "scanAbandoned"; scanId: string | null; scan: ScanState; currentRoot: string | null; sourceFile: string | null; savedScan: ShownSavedScan | null; message: string }
  // The scan's root itself could not be read: why, for the scan on screen.
  | { type: "rootUnreadable"; scanId: string; reason: string; message: string }
  | { type: "scanEvents"; events: readonly ScanEvent[] }
  | { type: "scanIdReceived"; scanId: string }
  | { type: "scanStopped"; message: string }
  | { type: "refreshBegun"; path: string }
  | { type: "refreshAbandoned"; scanId: string; scan: ScanState; message: string | null }
  | { type: "resultsLoaded"; results: LoadedResults }
  | { type: "snapshotLoaded"; snapshot: LoadedSnapshot }
  | { type: "snapshotInsightsLoaded"; scanId: string; largestFiles: readonly ScanNode[]; largestFolders: readonly ScanNode[]; extensions: readonly ExtensionStat[] }
  | { type: "childrenLoaded"; nodeId: number; items: readonly ScanNode[]; total: number }
  | { type: "moreChildrenLoaded"; nodeId: number; items: readonly ScanNode[]; total: number }
  | { type: "folderOpened"; nodeId: number }
  | { type: "folderClosed"; nodeId: number }
  | { type: "sortChanged"; sort: SortSpec }
  | { type: "staleChanged"; stale: boolean }
  | { type: "errorShown"; message: string }
  // An action succeeded: the error of an earlier one no longer stands.
  | { type: "errorCleared" }
  | { type: "noticeShown"; message: string }
  // The user closed the banners.
  | { type: "bannersClosed" }
  | { type: "nodeSelected"; nodeId: number | null; reveal: boolean }
  | { type: "mapPathChanged"; path: readonly ScanNode[] }
  | { type: "layoutChanged"; layout: LayoutSettings }
  | { type: "themeChanged"; theme: ThemeChoice }
  | { type: "findChanged"; query: string; open: boolean }
  | { type: "findAnswered"; scanId: string; query: string; total: number; items: readonly ScanNode[] }
  | { type: "findFailed"; scanId: string; query: string; message: string }
  | { type: "findHighlighted"; index: number }
  | { type: "scanChoicesChanged"; choices: ScanChoices }
  | { type: "exclusionsChanged"; exclusions: readonly string[]; excludedFolder?: string | null };

function withChildren(state: WorkspaceState, nodeId: number, items: readonly ScanNode[], total: number): WorkspaceState {
  const children = new Map(state.children);
  children.set(nodeId, items);
  const childTotals = new Map(state.childTotals);
  childTotals.set(nodeId, total);
  return { ...state, children, childTotals };
}

// A folder's rows kept in the order shown, each record replaced by its newer one, and the rows
// that are new added at the end in the order they came.
export function keptInOrder(shown: readonly ScanNode[], fresh: readonly ScanNode[]): readonly ScanNode[] {
  const byId = new Map(fresh.map((node) => [node.id, node]));
  const kept = shown.map((node) => byId.get(node.id) ?? node);
  const known = new Set(shown.map((node) => node.id));
  return [...kept, ...fresh.filter((node) => !known.has(node.id))];
}

function withSnapshot(state: WorkspaceState, snapshot: LoadedSnapshot): WorkspaceState {
  const sameTree = state.shownScanId === snapshot.scanId;
  const children = new Map(sameTree ? state.children : []);
  const childTotals = new Map(sameTree ? state.childTotals : []);
  for (const [folder, page] of snapshot.pages) {
    const shown = children.get(folder);
    children.set(folder, snapshot.keepOrder && shown ? keptInOrder(shown, page.items) : page.items);
    childTotals.set(folder, page.total);
  }
  return {
    ...state,
    shownScanId: snapshot.scanId,
    children,
    childTotals,
    expanded: sameTree ? state.expanded : new Set([ROOT_NODE_ID]),
    selectedId: sameTree ? state.selectedId : null,
    snapshotCount: state.snapshotCount + 1,
    snapshotShown: true,
  };
}

// The folder the notice names: the one just excluded, or the one named before while its
// exclusion stays in the list.
function noticedFolder(state: WorkspaceState, action: Extract<WorkspaceAction, { type: "exclusionsChanged" }>): string | null {
  if (action.excludedFolder !== undefined) return action.excludedFolder;
  return state.excludedFolder !== null && action.exclusions.includes(state.excludedFolder) ? state.excludedFolder : null;
}

export function workspaceReducer(state: WorkspaceState, action: WorkspaceAction): WorkspaceState {
  switch (action.type) {
    case "volumesLoaded":
      return { ...state, volumes: action.volumes };
    case "settingsChanged":
      return { ...state, settings: action.settings };
    case "settingsLoaded":
      return { ...state, settings: action.settings, settingsUnreadable: false };
    case "settingsUnreadable":
      return { ...state, settingsUnreadable: true };
    case "scanBegun":
      if (action.keepShown === true) {
        return {
          ...state,
          errorMessage: null,
          notice: null,
          currentRoot: action.root,
          sourceFile: action.sourceFile ?? null,
          savedScan: action.savedScan ?? null,
          scanId: null,
          scan: startedState(action.root),
          find: { ...state.find, open: false },
          excludedFolder: null,
        };
      }
      return {
        ...state,
        errorMessage: null,
        notice: null,
        stale: false,
        currentRoot: action.root,
        sourceFile: action.sourceFile ?? null,
        savedScan: action.savedScan ?? null,
        scanId: null,
        shownScanId: null,
        scan: startedState(action.root),
        children: new Map(),
        childTotals: new Map(),
        expanded: new Set([ROOT_NODE_ID]),
        largestFiles: [],
        largestFolders: [],
        extensions: [],
        selectedId: null,
        mapPath: [],
        snapshotShown: false,
        find: { ...state.find, open: false },
        excludedFolder: null,
        unreadableRoot: null,
      };
    case "scanAbandoned":
      return {
        ...state,
        scanId: action.scanId,
        scan: action.scan,
        currentRoot: action.currentRoot,
        sourceFile: action.sourceFile,
        savedScan: action.savedScan,
        errorMessage: action.message,
      };
    case "rootUnreadable":
      if (action.scanId !== state.shownScanId) return state;
      return { ...state, unreadableRoot: action.reason, errorMessage: action.message, notice: null };
    case "scanEvents":
      return { ...state, scan: foldEvents(state.scan, action.events) };
    case "scanIdReceived":
      return { ...state, scanId: action.scanId };
    case "scanStopped":
      // The scan could not start or failed in the backend: leave the running view.
      return { ...state, scan: INITIAL_SCAN_STATE, errorMessage: action.message };
    case "refreshBegun":
      // The tree on screen stays as it is underneath; the running view shows the folder's walk.
      // Until the refresh's own id arrives no scan id is set, so nothing asks the old scan for results.
      return { ...state, scanId: null, scan: startedState(action.path), find: { ...state.find, open: false } };
    case "refreshAbandoned":
      return {
        ...state,
        scanId: action.scanId,
        scan: action.scan,
        errorMessage: action.message ?? state.errorMessage,
      };
    case "resultsLoaded": {
      // Results of another scan than the one shown replace the tree: the selection (an id of the
      // old tree) ends, and so does a search answer of a scan no longer shown.
      const sameTree = action.results.scanId === state.shownScanId;
      const answerShown = state.find.answeredScanId === action.results.scanId;
      return {
        ...state,
        shownScanId: action.results.scanId,
        selectedId: sameTree ? state.selectedId : null,
        find: sameTree || answerShown ? state.find : { ...INITIAL_FIND, query: state.find.query, open: state.find.open },
        children: action.results.openFolders?.children ?? new Map([[ROOT_NODE_ID, action.results.rootChildren]]),
        childTotals: action.results.openFolders?.childTotals ?? new Map([[ROOT_NODE_ID, action.results.rootTotal]]),
        expanded: action.results.openFolders?.expanded ?? new Set([ROOT_NODE_ID]),
        largestFiles: action.results.largestFiles,
        largestFolders: action.results.largestFolders,
        extensions: action.results.extensions,
        stale: action.results.stale,
        snapshotShown: false,
        unreadableRoot: sameTree ? state.unreadableRoot : null,
      };
    }
    case "snapshotLoaded":
      return withSnapshot(state, action.snapshot);
    case "snapshotInsightsLoaded":
      if (state.shownScanId !== null && action.scanId !== state.shownScanId) return state;
      return { ...state, largestFiles: action.largestFiles, largestFolders: action.largestFolders, extensions: action.extensions };
    case "childrenLoaded":
      return withChildren(state, action.nodeId, action.items, action.total);
    case "moreChildrenLoaded":
      // A round of a running walk may have added some of these rows meanwhile: each row once.
      return withChildren(state, action.nodeId, keptInOrder(state.children.get(action.nodeId) ?? [], action.items), action.total);
    case "folderOpened":
      return { ...state, expanded: new Set(state.expanded).add(action.nodeId) };
    case "folderClosed": {
      const expanded = new Set(state.expanded);
      expanded.delete(action.nodeId);
      return { ...state, expanded };
    }
    case "sortChanged":
      return { ...state, sort: action.sort };
    case "staleChanged":
      return { ...state, stale: action.stale };
    case "errorShown":
      return { ...state, errorMessage: action.message, notice: null };
    case "errorCleared":
      return state.errorMessage === null ? state : { ...state, errorMessage: null };
    case "noticeShown":
      return { ...state, errorMessage: null, notice: action.message };
    case "bannersClosed":
      return { ...state, errorMessage: null, notice: null };
    case "nodeSelected":
      return { ...state, selectedId: action.nodeId, revealCount: state.revealCount + (action.reveal ? 1 : 0) };
    case "mapPathChanged":
      return { ...state, mapPath: action.path };
    case "layoutChanged":
      return { ...state, layout: action.layout };
    case "themeChanged":
      return { ...state, theme: action.theme };
    case "findChanged":
      return { ...state, find: { ...state.find, query: action.query, open: action.open } };
    case "findAnswered":
      return {
        ...state,
        find: {
          ...state.find,
          answeredScanId: action.scanId,
          answeredQuery: action.query,
          total: action.total,
          items: action.items,
          failure: null,
          highlight: 0,
        },
      };
    case "findFailed":
      return {
        ...state,
        find: { ...state.find, answeredScanId: action.scanId, answeredQuery: action.query, total: 0, items: [], failure: action.message, highlight: 0 },
      };
    case "findHighlighted":
      return { ...state, find: { ...state.find, highlight: action.index } };
    case "scanChoicesChanged":
      return { ...state, scanChoices: action.choices };
    case "exclusionsChanged":
      return { ...state, exclusions: action.exclusions, excludedFolder: noticedFolder(state, action) };
  }
}
