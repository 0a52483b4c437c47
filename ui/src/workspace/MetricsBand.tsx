import { memo } from "react";
import { formatBytes, formatCount } from "../format/format";
import type { ScanState } from "../scan-state/scanReducer";

function MetricTile({ label, value }: { label: string; value: string }) {
  return (
    <div className="metric">
      <span>{label}</span>
      <strong>{value}</strong>
    </div>
  );
}

export const MetricsBand = memo(function MetricsBand({ scan }: { scan: ScanState }) {
  const summary = scan.summary;
  return (
    <section className="metrics-band">
      <MetricTile label="Logical" value={formatBytes(summary?.totalLogicalBytes ?? 0)} />
      <MetricTile label="Allocated" value={formatBytes(summary?.totalAllocatedBytes ?? null)} />
      <MetricTile label="Files" value={formatCount(summary?.fileCount ?? 0)} />
      <MetricTile label="Folders" value={formatCount(summary?.directoryCount ?? 0)} />
      <MetricTile label="Errors" value={formatCount(summary ? summary.errorCount : scan.errors.length)} />
    </section>
  );
});
