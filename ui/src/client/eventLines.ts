import type { ScanEvent } from "./types";

// The start of every progress line as the backend writes it (compact JSON, "type" first).
const PROGRESS_LINE = '{"type":"progress"';
const ERROR_LINE = '{"type":"error"';

// Reads one batch of a scan's channel: one event's compact JSON per line, in the order the backend
// posted them. Every line is looked at, but a progress event is parsed and handed on only when no
// later progress event of the batch replaces it before a started, completed, cancelled or unknown
// event: a progress event sets every field it touches and error events touch none of them, so the
// state folded from what is handed on is the state that folding every event gives. A walk of a
// million entries is a million progress events; the page parses a few hundred of them.
// A line that is not valid JSON is reported on the console and skipped, as a single message would be.
export function readScanEventLines(text: string, onEvent: (event: ScanEvent) => void): void {
  let progressStart = -1;
  let progressEnd = -1;
  const handOn = (start: number, end: number) => {
    let event: ScanEvent;
    try {
      event = JSON.parse(text.slice(start, end)) as ScanEvent;
    } catch (error) {
      console.error(error);
      return;
    }
    onEvent(event);
  };
  const handOnProgress = () => {
    if (progressStart < 0) return;
    handOn(progressStart, progressEnd);
    progressStart = -1;
  };
  for (let start = 0; start < text.length; ) {
    let end = text.indexOf("\n", start);
    if (end < 0) end = text.length;
    if (text.startsWith(PROGRESS_LINE, start)) {
      progressStart = start;
      progressEnd = end;
    } else if (text.startsWith(ERROR_LINE, start)) {
      handOn(start, end);
    } else {
      handOnProgress();
      handOn(start, end);
    }
    start = end + 1;
  }
  handOnProgress();
}
