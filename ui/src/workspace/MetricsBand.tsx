import { memo } from "react";
import { formatBytes, formatCount } from "../format/format";
import { leftOutText } from "../format/leftOut";
import type { ScanState } from "../scan-state/scanReducer";

function MetricTile({ label, value }: { label: string; value: string }) {
  return (
    <div className="metric">
      <span>{label}</span>
      <strong>{value}</strong>
    </div>
  );
}

// The Errors figure opens the list of unreadable paths once the scan has a tree to list them from.
function ErrorsTile({ count, onOpen }: { count: number; onOpen: (() => void) | null }) {
  if (onOpen === null || count === 0) return <MetricTile label="Errors" value={formatCount(count)} />;
  return (
    <button type="button" className="metric" title="Show the paths that could not be read" onClick={onOpen}>
      <span>Errors</span>
      <strong>{formatCount(count)}</strong>
    </button>
  );
}

// What the totals above leave out, under them across the band.
function LeftOutLine({ text }: { text: string | null }) {
  if (text === null) return null;
  return <p className="left-out">{text}</p>;
}

export const MetricsBand = memo(function MetricsBand({ scan, onOpenErrors }: { scan: ScanState; onOpenErrors: (() => void) | null }) {
  const summary = scan.summary;
  const ended = scan.status === "complete" || scan.status === "cancelled";
  if (scan.status === "running") {
    // While the walk runs its events count entries and bytes; the rest is known at its end.
    return (
      <section className="metrics-band" aria-busy="true">
        <MetricTile label="Logical so far" value={formatBytes(scan.bytesScanned)} />
        <MetricTile label="Allocated" value="counting…" />
        <MetricTile label="Entries so far" value={formatCount(scan.entriesScanned)} />
        <MetricTile label="Folders" value="counting…" />
        <MetricTile label="Errors" value={formatCount(scan.errorCount)} />
      </section>
    );
  }
  return (
    <section className="metrics-band">
      <MetricTile label="Logical" value={formatBytes(summary?.totalLogicalBytes ?? 0)} />
      <MetricTile label="Allocated" value={formatBytes(summary?.totalAllocatedBytes ?? null)} />
      <MetricTile label="Files" value={formatCount(summary?.fileCount ?? 0)} />
      <MetricTile label="Folders" value={formatCount(summary?.directoryCount ?? 0)} />
      <ErrorsTile count={summary ? summary.errorCount : scan.errorCount} onOpen={ended ? onOpenErrors : null} />
      <LeftOutLine text={ended ? leftOutText(summary) : null} />
    </section>
  );
});
