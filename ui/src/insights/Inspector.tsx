import { memo } from "react";
import type { ExtensionStat, ScanNode } from "../client/types";
import { formatBytes } from "../format/format";
import { distinctLabels } from "../paths/distinctLabels";
import { rowMarker, type RowMarkerKind } from "../results/rowMarkers";
import { sizeText } from "../results/rowMarks";
import { extensionSwatch } from "../treemap/palette";
import type { Workspace } from "../workspace/workspace";
import { RowIcon } from "../results/rowIcons";

export const SHOWN_INSIGHTS = 8;
export const NO_EXTENSION = "no extension";

interface InsightLine {
  key: string;
  label: string;
  value: string;
  // The colour the map gives these items, when it gives them one of their own.
  swatch?: string | null;
  // What a click (or Enter) on the line does; a line without it is only shown.
  onActivate?: () => void;
  // Said of the line to assistive technology when it can be activated.
  action?: string;
  // What the item's size leaves out (an unreadable or unfinished folder), said beside its label.
  marker?: RowMarkerKind | null;
}

function InsightLineContent({ line }: { line: InsightLine }) {
  return (
    <>
      <span className="truncate" title={line.marker ? `${line.label}: ${line.marker.title}` : line.label}>
        {line.swatch !== undefined && (
          <i className={line.swatch ? "swatch" : "swatch none"} style={line.swatch ? { background: line.swatch } : undefined} />
        )}
        {line.marker && <RowIcon name={line.marker.icon} />}
        {line.label}
      </span>
      <strong>{line.value}</strong>
    </>
  );
}

function InsightList({ title, lines }: { title: string; lines: readonly InsightLine[] }) {
  return (
    <section className="insight-panel" aria-label={title}>
      <h2>{title}</h2>
      {lines.length === 0 ? (
        <p className="muted-line">None</p>
      ) : (
        lines.slice(0, SHOWN_INSIGHTS).map((line) =>
          line.onActivate ? (
            <button type="button" className="insight-row" key={line.key} title={line.action} onClick={line.onActivate}>
              <InsightLineContent line={line} />
            </button>
          ) : (
            <div className="insight-row" key={line.key}>
              <InsightLineContent line={line} />
            </div>
          ),
        )
      )}
    </section>
  );
}

// A click on a line shows its item in the table (its folders opened, its row selected). Names
// that repeat among the lines shown get as much of their path as tells them apart.
export function InsightPanel({
  title,
  nodes,
  onReveal,
  walking = false,
}: {
  title: string;
  nodes: readonly ScanNode[];
  onReveal: (node: ScanNode) => void;
  // The items are of a running walk's tree so far.
  walking?: boolean;
}) {
  const labels = distinctLabels(nodes.slice(0, SHOWN_INSIGHTS).map((node) => node.path));
  const lines = nodes.map((node, index) => ({
    key: `${node.id}:${index}`,
    label: labels[index] ?? node.name,
    marker: rowMarker(node, walking),
    // A folder kept without being entered was not measured: a dash, as in the table.
    value: sizeText(node, node.logicalBytes),
    action: `Show ${node.path} in the table`,
    onActivate: () => onReveal(node),
  }));
  return <InsightList title={title} lines={lines} />;
}

// Files without an extension share a group of their own; its label is shown as it is, not as
// if it were an extension.
export function extensionLabel(extension: string): string {
  return extension === NO_EXTENSION ? NO_EXTENSION : `.${extension}`;
}

// A click on an extension's line finds its files by name ("*.iso"); the group of names without
// an extension has no such pattern.
export function ExtensionPanel({ extensions, onFind }: { extensions: readonly ExtensionStat[]; onFind: (pattern: string) => void }) {
  const labels = extensions.map((stat) => stat.extension);
  const lines = extensions.map((stat, index) => {
    const pattern = stat.extension === NO_EXTENSION ? null : `*.${stat.extension}`;
    return {
      key: `${stat.extension}:${index}`,
      label: extensionLabel(stat.extension),
      value: formatBytes(stat.logicalBytes),
      swatch: extensionSwatch(labels, index),
      ...(pattern === null ? {} : { action: `Find the ${pattern} files`, onActivate: () => onFind(pattern) }),
    };
  });
  return <InsightList title="Extensions" lines={lines} />;
}

interface InspectorProps {
  files: readonly ScanNode[];
  folders: readonly ScanNode[];
  extensions: readonly ExtensionStat[];
  // The lists are of a running walk's tree so far.
  walking: boolean;
  workspace: Workspace;
}

export const Inspector = memo(function Inspector({ files, folders, extensions, walking, workspace }: InspectorProps) {
  const reveal = (node: ScanNode) => void workspace.revealNode(node);
  return (
    <aside className="inspector" aria-label="Largest items">
      <InsightPanel title="Largest Files" nodes={files} onReveal={reveal} />
      <InsightPanel title="Largest Folders" nodes={folders} onReveal={reveal} walking={walking} />
      <ExtensionPanel extensions={extensions} onFind={(pattern) => workspace.setFindQuery(pattern)} />
    </aside>
  );
});
