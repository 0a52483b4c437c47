import { LoaderCircle } from "lucide-react";
import { formatBytes, formatCount } from "../format/format";
import type { ScanState } from "../scan-state/scanReducer";

// The loader icon stands still: an endless animation would redraw the window every frame for the
// whole scan, and the counts below already change several times a second.
export function ProgressView({ scan }: { scan: ScanState }) {
  return (
    <div className="scan-progress">
      <LoaderCircle size={24} />
      <strong>{formatCount(scan.entriesScanned)} entries</strong>
      <span>{formatBytes(scan.bytesScanned)}</span>
      <small className="progress-path">{scan.currentPath ?? ""}</small>
    </div>
  );
}
