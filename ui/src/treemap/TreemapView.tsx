import { memo, useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import type { NodeInfo, ScanNode, SizeMeasure, TreemapAnswer } from "../client/types";
import { errorText, formatBytes } from "../format/format";
import type { Workspace } from "../workspace/workspace";
import { unreadableRootEmptyText } from "../workspace/flows/unreadableRoot";
import { MapBreadcrumb } from "./MapBreadcrumb";
import { MapLoader, type MapKey } from "./mapLoader";
import { readPalette } from "./palette";
import { shadeTiles } from "./shade";
import { FOLDER_COLOUR, readTiles, tileOf, type TileSet } from "./tiles";
import { drawOutlines } from "./outline";
import { decorate, hatchRegions } from "./decorate";

const MAX_SIDE = 16384;

interface TreemapViewProps {
  // The scan the map draws: that of its folder's records (`mapPath`), or the shown scan at its root.
  scanId: string | null;
  ready: boolean;
  running: boolean;
  // The map draws a running walk's tree so far, asked again at each snapshot.
  live: boolean;
  snapshot: number;
  measure: SizeMeasure;
  mapPath: readonly ScanNode[];
  // The selected row, a node of the table's scan.
  selectedId: number | null;
  tableScanId: string | null;
  // Why the shown scan's root could not be read; null when it could.
  unreadableRoot: string | null;
  workspace: Workspace;
}

interface Drawn {
  key: MapKey;
  answer: TreemapAnswer;
  tiles: TileSet;
  owner: Int32Array;
}

// A map answer and, while the walk runs, the folders of it not finished yet.
interface MapAnswer {
  answer: TreemapAnswer;
  unfinished: ReadonlySet<number>;
}

const NONE_UNFINISHED: ReadonlySet<number> = new Set();

interface Hover {
  tile: number;
  left: number;
  top: number;
}

// The map below the table: one folder's tiles shaded as cushions on a canvas, with hover and
// selection outlined on a second canvas above it so that they never shade the map again. A tile's
// id is a node of the scan the map was drawn from, and every action on a tile names that scan.
export const TreemapView = memo(function TreemapView({
  scanId,
  ready,
  running,
  live,
  snapshot,
  measure,
  mapPath,
  selectedId,
  tableScanId,
  unreadableRoot,
  workspace,
}: TreemapViewProps) {
  const frameRef = useRef<HTMLDivElement>(null);
  const mapRef = useRef<HTMLCanvasElement>(null);
  const overlayRef = useRef<HTMLCanvasElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0, ratio: 1 });
  const [drawing, setDrawn] = useState<Drawn | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [hover, setHover] = useState<Hover | null>(null);
  const [outlined, setOutlined] = useState<number>(-1);
  const mapRoot = mapPath.length > 0 ? (mapPath[mapPath.length - 1]?.id ?? null) : null;
  // The tiles of another scan than the one wanted are neither shown nor pointed at from the
  // moment the map's scan changes, not only once the new answer has arrived.
  const drawn = drawing !== null && drawing.key.scanId === scanId ? drawing : null;

  // The frame's size in device pixels, followed as it changes.
  useEffect(() => {
    const frame = frameRef.current;
    if (!frame) return;
    const measureFrame = () => {
      const ratio = window.devicePixelRatio || 1;
      const rect = frame.getBoundingClientRect();
      setSize({
        width: Math.min(MAX_SIDE, Math.round(rect.width * ratio)),
        height: Math.min(MAX_SIDE, Math.round(rect.height * ratio)),
        ratio,
      });
    };
    measureFrame();
    const observer = new ResizeObserver(measureFrame);
    observer.observe(frame);
    return () => observer.disconnect();
  }, []);

  const loader = useMemo(
    () =>
      new MapLoader<MapAnswer>(
        async (key) => {
          const answer = await workspace.treemap(key);
          const live = (key.round ?? -1) >= 0;
          return { answer, unfinished: live ? await workspace.unfinishedFolders(key, answer) : NONE_UNFINISHED };
        },
        (key, { answer, unfinished }) => {
          setFailure(null);
          const tiles = readTiles(answer);
          setDrawn({ key, answer, tiles, owner: paint(mapRef.current, answer, tiles, unfinished) });
        },
        (_key, reason) => setFailure(errorText(reason)),
      ),
    [workspace],
  );
  useEffect(() => () => loader.stop(), [loader]);

  useEffect(() => {
    const wanted = ready && scanId !== null && size.width > 0 && size.height > 0;
    const round = live ? snapshot : -1;
    loader.want(wanted ? { scanId, nodeId: mapRoot, width: size.width, height: size.height, measure, round } : null);
  }, [loader, ready, scanId, mapRoot, size.width, size.height, measure, live, snapshot]);

  // A new scan or root shows nothing of the old one.
  useEffect(() => {
    setHover(null);
    setFailure(null);
    if (!ready) setDrawn(null);
  }, [scanId, mapRoot, ready]);

  // The selected node's own tile, or the tile of its nearest drawn ancestor, while the map draws
  // the table's scan.
  useEffect(() => {
    if (!drawn || selectedId === null || drawn.key.scanId !== tableScanId) {
      setOutlined(-1);
      return;
    }
    const own = tileOf(drawn.tiles, selectedId);
    if (own >= 0) {
      setOutlined(own);
      return;
    }
    let current = true;
    workspace.nodePath({ scanId: drawn.key.scanId, id: selectedId }).then(
      (path) => {
        if (!current) return;
        setOutlined(enclosingTile(drawn.tiles, path, drawn.answer.measure));
      },
      () => current && setOutlined(-1),
    );
    return () => {
      current = false;
    };
  }, [drawn, selectedId, tableScanId, workspace]);

  // Escape goes up one level of the map.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      const target = event.target as Element | null;
      if (target?.closest("input, textarea, select")) return;
      if (workspace.zoomOut()) event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [workspace]);

  useEffect(() => {
    drawOutlines(overlayRef.current, drawn?.tiles ?? null, hover?.tile ?? -1, outlined, size.ratio);
  }, [drawn, hover, outlined, size.ratio]);

  const tileAt = useCallback(
    (clientX: number, clientY: number): Hover | null => {
      const canvas = mapRef.current;
      if (!drawn || !canvas) return null;
      const rect = canvas.getBoundingClientRect();
      const x = Math.floor((clientX - rect.left) * size.ratio);
      const y = Math.floor((clientY - rect.top) * size.ratio);
      if (x < 0 || y < 0 || x >= drawn.tiles.width || y >= drawn.tiles.height) return null;
      const tile = drawn.owner[y * drawn.tiles.width + x] ?? -1;
      return tile < 0 ? null : { tile, left: clientX - rect.left, top: clientY - rect.top };
    },
    [drawn, size.ratio],
  );

  // The folder a double-click opens: a folder tile itself, otherwise the tile's folder.
  const folderOf = (tile: number): number | null => {
    if (!drawn) return null;
    const tiles = drawn.tiles;
    const isFolderTile = tiles.colour[tile] === FOLDER_COLOUR && tiles.parent[tile] !== -1 && tiles.ids[tile] !== tiles.ids[tiles.parent[tile] ?? 0];
    const at = isFolderTile ? tile : (tiles.parent[tile] ?? -1);
    return at < 0 ? null : (tiles.ids[at] ?? null);
  };

  const empty = drawn !== null && drawn.tiles.count === 0;
  let message: string | null = null;
  if (running && !live) message = "The map waits for the scan to finish";
  else if (running && (!ready || drawn === null)) message = "The map fills in as the scan walks";
  else if (scanId === null || !ready) message = "No scan loaded";
  else if (failure !== null) message = failure;
  else if (empty && mapPath.length === 0 && unreadableRoot !== null) message = unreadableRootEmptyText(unreadableRoot);
  else if (empty) message = mapPath.length > 0 ? "This folder is empty" : "Nothing here takes any space";

  return (
    <section className="map-region" aria-label="Map">
      <MapBreadcrumb path={mapPath} workspace={workspace} truncated={drawn?.answer.truncated ?? false} />
      <div
        className="map-frame"
        ref={frameRef}
        onPointerMove={(event) => setHover(tileAt(event.clientX, event.clientY))}
        onPointerLeave={() => setHover(null)}
        onClick={(event) => {
          const hit = tileAt(event.clientX, event.clientY);
          if (!hit || !drawn) return;
          const node = { scanId: drawn.key.scanId, id: drawn.tiles.ids[hit.tile] ?? 0 };
          // Ctrl-click marks the tile's item along with others; a click shows it in the table.
          if (event.ctrlKey || event.metaKey) void workspace.toggleMarkOf(node);
          else void workspace.revealNode(node);
        }}
        onDoubleClick={(event) => {
          const hit = tileAt(event.clientX, event.clientY);
          const folder = hit ? folderOf(hit.tile) : null;
          if (folder !== null && drawn && folder !== (mapRoot ?? 0)) void workspace.zoomMap({ scanId: drawn.key.scanId, id: folder });
        }}
      >
        <canvas className="map-canvas" ref={mapRef} hidden={message !== null || drawn === null} />
        <canvas className="map-overlay" ref={overlayRef} hidden={message !== null || drawn === null} />
        {message !== null && <div className="map-message">{message}</div>}
        {hover && drawn && message === null && (
          <MapTooltip
            hover={hover}
            frame={{ width: size.width / size.ratio, height: size.height / size.ratio }}
            scanId={drawn.key.scanId}
            nodeId={drawn.tiles.ids[hover.tile] ?? 0}
            measure={drawn.answer.measure}
            workspace={workspace}
          />
        )}
      </div>
    </section>
  );
});

// The tile to outline for a selected item the map draws no tile of (`path` from the scan root down
// to it): its nearest drawn folder. An item of no size lies nowhere on the map, and one whose
// nearest drawn folder is the map's root would outline the whole map: both outline nothing.
export function enclosingTile(tiles: TileSet, path: readonly NodeInfo[], measure: SizeMeasure): number {
  const selected = path[path.length - 1];
  if (!selected || measureOf(selected, measure) === 0) return -1;
  const ancestor = [...path].reverse().find((node) => tileOf(tiles, node.id) >= 0);
  const tile = ancestor ? tileOf(tiles, ancestor.id) : -1;
  return tile > 0 ? tile : -1;
}

// Draws the tiles into the canvas at the answer's size, then the folders' frames, the hatching of
// unfinished folders and the labels; returns which tile owns each pixel.
function paint(canvas: HTMLCanvasElement | null, answer: TreemapAnswer, tiles: TileSet, unfinished: ReadonlySet<number>): Int32Array {
  const element = canvas ?? document.documentElement;
  const palette = readPalette(element, answer.extensions);
  const shaded = shadeTiles(tiles, palette);
  const context = canvas?.getContext("2d");
  if (canvas && context && tiles.width > 0 && tiles.height > 0) {
    canvas.width = tiles.width;
    canvas.height = tiles.height;
    context.putImageData(new ImageData(shaded.pixels, tiles.width, tiles.height), 0, 0);
    const style = getComputedStyle(element);
    const colour = (property: string, fallback: string) => style.getPropertyValue(property).trim() || fallback;
    const ratio = tiles.width / Math.max(1, canvas.getBoundingClientRect().width || tiles.width);
    decorate(context, tiles, answer.labels ?? [], palette, ratio, {
      frame: colour("--map-frame", "#00000066"),
      strip: colour("--map-header", "#1b2530b8"),
      stripText: colour("--map-header-text", "#ffffff"),
    }, shaded.owner, hatchRegions(tiles, unfinished, ratio));
  }
  return shaded.owner;
}

function measureOf(node: NodeInfo, measure: SizeMeasure): number {
  return measure === "allocatedBytes" ? (node.allocatedBytes ?? node.logicalBytes) : node.logicalBytes;
}

// The paths of recently hovered tiles, by scan and node id: a node id alone names another item
// in a refreshed tree.
const pathCache = new WeakMap<Workspace, Map<string, Promise<NodeInfo[]>>>();

interface MapTooltipProps {
  hover: Hover;
  frame: { width: number; height: number };
  scanId: string;
  nodeId: number;
  measure: SizeMeasure;
  workspace: Workspace;
}

// Beside the pointer, on whichever side keeps it inside the map.
function tooltipPlace(hover: Hover, frame: { width: number; height: number }): CSSProperties {
  const place: CSSProperties = {};
  if (hover.left > frame.width - 320) place.right = frame.width - hover.left + 12;
  else place.left = hover.left + 14;
  if (hover.top > frame.height - 90) place.bottom = frame.height - hover.top + 12;
  else place.top = hover.top + 14;
  return place;
}

function MapTooltip({ hover, frame, scanId, nodeId, measure, workspace }: MapTooltipProps) {
  const [path, setPath] = useState<NodeInfo[] | null>(null);
  useEffect(() => {
    let current = true;
    let cache = pathCache.get(workspace);
    if (!cache) pathCache.set(workspace, (cache = new Map()));
    const key = `${scanId}\n${nodeId}`;
    let request = cache.get(key);
    if (!request) {
      request = workspace.nodePath({ scanId, id: nodeId });
      cache.set(key, request);
      if (cache.size > 500) cache.delete(cache.keys().next().value ?? key);
    }
    request.then(
      (found) => current && setPath(found),
      () => current && setPath(null),
    );
    return () => {
      current = false;
    };
  }, [scanId, nodeId, workspace]);
  const node = path?.[path.length - 1];
  const root = path?.[0];
  if (!node || node.id !== nodeId || !root) return null;
  const rootSize = measureOf(root, measure);
  const share = rootSize > 0 ? (measureOf(node, measure) / rootSize) * 100 : 0;
  return (
    <div className="map-tooltip" style={tooltipPlace(hover, frame)}>
      <strong className="truncate">{node.name}</strong>
      <span className="map-tooltip-path">{node.path}</span>
      <span>
        {formatBytes(measureOf(node, measure))} · {share.toFixed(share < 10 ? 2 : 1)}% of the scan
      </span>
    </div>
  );
}
