import { memo, type ReactNode } from "react";
import { FileJson, FolderOpen, HardDrive, Play, Star, StarOff } from "lucide-react";
import type { Settings, VolumeInfo } from "../client/types";
import { countOf, formatBytes } from "../format/format";
import type { ThemeChoice } from "../settings/theme";
import { ScanOptionsButton } from "../scan-options/ScanOptionsPanel";
import { useSavedScans } from "../saved-scans/useSavedScans";
import { ThemeControl } from "./ThemeControl";
import { recentDetail } from "../saved-scans/recentDetail";
import type { Workspace } from "./workspace";

function SidebarSection({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="sidebar-section">
      <h2>{title}</h2>
      {children}
    </section>
  );
}

function VolumeRow({ volume, onScan }: { volume: VolumeInfo; onScan: (root: string) => void }) {
  return (
    <button type="button" className="root-row" onClick={() => onScan(volume.mountPoint)}>
      <span className="root-text">
        <strong className="truncate" title={volume.name || volume.mountPoint}>
          {volume.name || volume.mountPoint}
        </strong>
        <small className="truncate">{volume.mountPoint}</small>
      </span>
      <span className="capacity" title={`${formatBytes(volume.availableBytes)} free of ${formatBytes(volume.totalBytes)}`}>
        {formatBytes(volume.totalBytes - volume.availableBytes)} used{" "}
        <small>of {formatBytes(volume.totalBytes)}</small>
      </span>
    </button>
  );
}

interface RootShortcutProps {
  root: string;
  // When the root was last scanned and its size then: "3 days ago · 120 GB".
  detail?: string | undefined;
  favorite: boolean;
  onScan: (root: string) => void;
  onToggleFavorite: (root: string) => void;
}

function RootShortcut({ root, detail, favorite, onScan, onToggleFavorite }: RootShortcutProps) {
  const label = favorite ? "Remove favorite" : "Add favorite";
  return (
    <div className="shortcut-row">
      <button type="button" className="shortcut-scan" title={root} onClick={() => onScan(root)}>
        <Play size={14} />
        {detail === undefined ? (
          <span className="truncate">{root}</span>
        ) : (
          <span className="root-text">
            <span className="truncate">{root}</span>
            <small className="truncate">{detail}</small>
          </span>
        )}
      </button>
      <button type="button" className="icon-button compact" title={label} aria-label={label} onClick={() => onToggleFavorite(root)}>
        {favorite ? <StarOff size={14} /> : <Star size={14} />}
      </button>
    </div>
  );
}

interface SidebarProps {
  volumes: readonly VolumeInfo[];
  settings: Settings;
  settingsUnreadable: boolean;
  theme: ThemeChoice;
  workspace: Workspace;
}

export const Sidebar = memo(function Sidebar({ volumes, settings, settingsUnreadable, theme, workspace }: SidebarProps) {
  const onScan = (root: string) => void workspace.beginScan(root);
  const onToggleFavorite = (root: string) => void workspace.toggleFavorite(root);
  const favorites = new Set(settings.favoriteRoots);
  const saved = useSavedScans(workspace);
  // A recent root's newest saved scan says when it was scanned; choosing it shows that at once.
  const lastScan = (root: string) => {
    const scan = saved.list.find((entry) => entry.root === root);
    return scan === undefined ? undefined : recentDetail(scan);
  };
  const onRecent = (root: string) => void workspace.openRecent(root);
  const shortcuts = (roots: readonly string[], recent = false) =>
    roots.length === 0 ? (
      <p className="muted-line">None</p>
    ) : (
      roots.map((root) => (
        <RootShortcut
          key={root}
          root={root}
          detail={recent ? lastScan(root) : undefined}
          favorite={favorites.has(root)}
          onScan={recent ? onRecent : onScan}
          onToggleFavorite={onToggleFavorite}
        />
      ))
    );
  return (
    <aside className="sidebar" aria-label="Places to scan">
      <div className="brand">
        <HardDrive size={22} aria-hidden="true" />
        <div className="brand-text">
          <h1>Corvane</h1>
          <span>{countOf(volumes.length, "volume")}</span>
        </div>
      </div>
      <button type="button" className="primary-action" onClick={() => void workspace.chooseFolder()}>
        <FolderOpen size={17} />
        Choose Folder
      </button>
      <ScanOptionsButton workspace={workspace} />
      <button type="button" className="secondary-action" onClick={() => void workspace.chooseScanFile()}>
        <FileJson size={17} />
        Open Scan File…
      </button>
      <SidebarSection title="Volumes">
        {volumes.map((volume) => (
          <VolumeRow key={volume.mountPoint} volume={volume} onScan={onScan} />
        ))}
      </SidebarSection>
      <SidebarSection title="Favorites">
        {shortcuts(settings.favoriteRoots)}
        {settingsUnreadable && (
          <p className="muted-line settings-note" role="status">
            Settings could not be read; changes are not saved
          </p>
        )}
      </SidebarSection>
      <SidebarSection title="Recent">{shortcuts(settings.recentRoots, true)}</SidebarSection>
      <ThemeControl theme={theme} workspace={workspace} />
    </aside>
  );
});
