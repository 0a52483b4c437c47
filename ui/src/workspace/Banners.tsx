import { memo, type ReactNode } from "react";
import { Info, RefreshCcw, TriangleAlert, X } from "lucide-react";
import { formatCount } from "../format/format";
import type { ScanState } from "../scan-state/scanReducer";
import { rescanLabel } from "./rescanLabel";

// The results on screen are a cancelled walk's, or a refresh of part of one: their summary says so.
export function isPartial(scan: ScanState): boolean {
  return scan.status === "cancelled" || (scan.status === "complete" && scan.summary?.cancelled === true);
}

// The entries the partial results hold: the cancelled walk's last progress count, else (after a
// refresh, whose events counted only its folder) the summary's own.
export function entriesWalked(scan: ScanState): number {
  if (scan.status === "cancelled" && scan.entriesScanned > 0) return scan.entriesScanned;
  const summary = scan.summary;
  return summary === null ? 0 : summary.fileCount + summary.directoryCount + (summary.symlinkCount ?? 0);
}

// A walk marks the folders it did not finish; a scan file read part way has no such marks.
export function partialScanText(scan: ScanState, imported: boolean): string {
  const entries = formatCount(entriesWalked(scan));
  if (imported) return `Reading stopped after ${entries} entries: sizes so far.`;
  return `Cancelled after ${entries} entries: sizes so far. Folders not walked are marked.`;
}

function CloseButton({ onClose }: { onClose: () => void }) {
  return (
    <button type="button" className="banner-close" title="Close" aria-label="Close" onClick={onClose}>
      <X size={15} aria-hidden="true" />
    </button>
  );
}

interface BannersProps {
  errorMessage: string | null;
  notice: string | null;
  scan: ScanState;
  imported: boolean;
  onClose: () => void;
  onRescan: () => void;
  // Lines of their own below these, such as the notice of a folder just excluded.
  children?: ReactNode;
}

// The lines under the toolbar: the last failure (red, until closed, the next scan or the next
// action that succeeds), what an action did, and that a cancelled scan's sizes are partial.
export const Banners = memo(function Banners({ errorMessage, notice, scan, imported, onClose, onRescan, children }: BannersProps) {
  const partial = isPartial(scan);
  return (
    <div className="banners">
      {errorMessage !== null && (
        <div className="error-banner" role="alert">
          <TriangleAlert size={15} aria-hidden="true" />
          <span className="banner-text">{errorMessage}</span>
          <CloseButton onClose={onClose} />
        </div>
      )}
      {notice !== null && (
        <div className="notice-banner" role="status">
          <Info size={15} aria-hidden="true" />
          <span className="banner-text">{notice}</span>
          <CloseButton onClose={onClose} />
        </div>
      )}
      {partial && (
        <div className="partial-banner" role="status">
          <TriangleAlert size={15} aria-hidden="true" />
          <span className="banner-text">{partialScanText(scan, imported)}</span>
          <button type="button" className="banner-action" onClick={onRescan}>
            <RefreshCcw size={14} aria-hidden="true" />
            {rescanLabel(imported)}
          </button>
        </div>
      )}
      {children}
    </div>
  );
});
