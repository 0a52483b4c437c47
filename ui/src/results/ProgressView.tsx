import { LoaderCircle } from "lucide-react";
import { formatBytes, formatCount } from "../format/format";
import type { ScanState } from "../scan-state/scanReducer";

export function ProgressView({ scan }: { scan: ScanState }) {
  return (
    <div className="scan-progress" role="status">
      <LoaderCircle size={24} className="spin" aria-hidden="true" />
      <strong>{formatCount(scan.entriesScanned)} entries</strong>
      <span>{formatBytes(scan.bytesScanned)}</span>
      <small className="progress-path">{scan.currentPath ?? ""}</small>
    </div>
  );
}
