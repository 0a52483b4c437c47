import { memo } from "react";
import type { ExtensionStat, NodeInfo } from "../client/types";
import { formatBytes } from "../format/format";
import { extensionSwatch } from "../treemap/palette";

export const SHOWN_INSIGHTS = 8;
export const NO_EXTENSION = "no extension";

interface InsightLine {
  key: string;
  label: string;
  value: string;
  // The colour the map gives these items, when it gives them one of their own.
  swatch?: string | null;
}

function InsightList({ title, lines }: { title: string; lines: readonly InsightLine[] }) {
  return (
    <section className="insight-panel">
      <h2>{title}</h2>
      {lines.length === 0 ? (
        <p className="muted-line">None</p>
      ) : (
        lines.slice(0, SHOWN_INSIGHTS).map((line) => (
          <div className="insight-row" key={line.key}>
            <span className="truncate" title={line.label}>
              {line.swatch !== undefined && (
                <i className={line.swatch ? "swatch" : "swatch none"} style={line.swatch ? { background: line.swatch } : undefined} />
              )}
              {line.label}
            </span>
            <strong>{line.value}</strong>
          </div>
        ))
      )}
    </section>
  );
}

export function InsightPanel({ title, nodes }: { title: string; nodes: readonly NodeInfo[] }) {
  const lines = nodes.map((node, index) => ({ key: `${node.id}:${index}`, label: node.name, value: formatBytes(node.logicalBytes) }));
  return <InsightList title={title} lines={lines} />;
}

// Files without an extension share a group of their own; its label is shown as it is, not as
// if it were an extension.
export function extensionLabel(extension: string): string {
  return extension === NO_EXTENSION ? NO_EXTENSION : `.${extension}`;
}

export function ExtensionPanel({ extensions }: { extensions: readonly ExtensionStat[] }) {
  const lines = extensions.map((stat, index) => ({
    key: `${stat.extension}:${index}`,
    label: extensionLabel(stat.extension),
    value: formatBytes(stat.logicalBytes),
    swatch: extensionSwatch(index),
  }));
  return <InsightList title="Extensions" lines={lines} />;
}

interface InspectorProps {
  files: readonly NodeInfo[];
  folders: readonly NodeInfo[];
  extensions: readonly ExtensionStat[];
}

export const Inspector = memo(function Inspector({ files, folders, extensions }: InspectorProps) {
  return (
    <aside className="inspector">
      <InsightPanel title="Largest Files" nodes={files} />
      <InsightPanel title="Largest Folders" nodes={folders} />
      <ExtensionPanel extensions={extensions} />
    </aside>
  );
});
