import { useEffect, useState } from "react";
import { LoaderCircle } from "lucide-react";
import { formatBytes, formatCount } from "../format/format";
import type { ScanState } from "../scan-state/scanReducer";

// The spinner turns in steps instead of a continuous animation: a CSS animation repaints and
// recomposites the window at the display's full frame rate for as long as a scan runs, which
// without a GPU costs as much as the scan's own redraws. Its angle follows the clock and is
// drawn with the progress redraws (five a second, one step each); a slow timer keeps it turning
// when no progress arrives.
const STEP_MS = 200;
const STEP_DEGREES = 45;
const IDLE_TURN_MS = 400;

export function spinnerAngle(nowMs: number): number {
  return (Math.floor(nowMs / STEP_MS) * STEP_DEGREES) % 360;
}

function useIdleTurn(): void {
  const [, setTurn] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTurn((turn) => turn + 1), IDLE_TURN_MS);
    return () => clearInterval(timer);
  }, []);
}

// The walk's count, bytes and current folder: the table's place until the first rows of the tree
// walked so far arrive, then one line beneath them (`compact`).
export function ProgressView({ scan, compact = false }: { scan: ScanState; compact?: boolean }) {
  useIdleTurn();
  return (
    <div className={compact ? "scan-progress compact" : "scan-progress"} role="status">
      <LoaderCircle
        size={compact ? 14 : 24}
        className="spinner"
        style={{ transform: `rotate(${spinnerAngle(performance.now())}deg)` }}
        aria-hidden="true"
      />
      <strong>{formatCount(scan.entriesScanned)} entries</strong>
      <span>{formatBytes(scan.bytesScanned)}</span>
      <small className="progress-path">{scan.currentPath ?? ""}</small>
    </div>
  );
}
