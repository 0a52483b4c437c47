import type { NodeInfo, SkipReason } from "../client/types";
import { formatBytes } from "../format/format";
import type { RowIconName } from "./rowIcons";

// What a row that was not walked into, or not counted, says about itself: a short label beside
// its name and a longer explanation as its tooltip.
export interface RowMark {
  kind: SkipReason | "link";
  icon: RowIconName;
  label: string;
  explanation: string;
}

const SKIP_LABELS: Record<SkipReason, string> = {
  otherFilesystem: "Other file system",
  kernelFilesystem: "Kernel file system",
  networkFilesystem: "Network file system",
  excluded: "Excluded",
};

function skipExplanation(reason: SkipReason, type: string): string {
  switch (reason) {
    case "otherFilesystem":
      return `Another file system${type} is mounted here. It was not scanned because Stay on one file system is on; “Scan this file system” scans it on its own.`;
    case "kernelFilesystem":
      return `A kernel file system${type} is mounted here. Its entries are made up by the system and use no disk space, so it is never scanned.`;
    case "networkFilesystem":
      return `A network file system${type} is mounted here. It is scanned only with Enter network file systems on in Scan Options.`;
    case "excluded":
      return "Left out by the exclusions in Scan Options: nothing below it was read or counted.";
  }
}

// A hard link's explanation names the counted path once it is known.
export function linkExplanation(countedPath: string | null): string {
  const where = countedPath === null || countedPath === "" ? "at another of its paths" : `at ${countedPath}`;
  return `Another name of a file counted ${where}: its size is shown but adds nothing to this folder.`;
}

export function rowMark(node: NodeInfo): RowMark | null {
  const reason = node.skipped ?? null;
  if (reason !== null) {
    const type = reason === "excluded" || !node.filesystemType ? "" : node.filesystemType;
    return {
      kind: reason,
      icon: reason,
      label: type === "" ? SKIP_LABELS[reason] : `${SKIP_LABELS[reason]} · ${type}`,
      explanation: skipExplanation(reason, type === "" ? "" : ` (${type})`),
    };
  }
  if (node.linkOf !== null && node.linkOf !== undefined) {
    return { kind: "link", icon: "link", label: "Hard link", explanation: linkExplanation(null) };
  }
  return null;
}

// A path of a hard-linked file counted elsewhere: it adds nothing to the totals.
export function countsNothing(node: NodeInfo): boolean {
  return node.linkOf !== null && node.linkOf !== undefined;
}

// A size cell's text: a row kept without being entered was not measured, so it shows a dash
// rather than a size that would read as empty.
export function sizeText(node: NodeInfo, bytes: number | null): string {
  if (node.skipped) return "—";
  return formatBytes(bytes);
}

// A folder where another file system is mounted can be scanned on its own.
export function scansOnItsOwn(node: NodeInfo): boolean {
  return node.skipped === "otherFilesystem" || node.skipped === "networkFilesystem";
}

// A folder where another file system is mounted: it is not a folder of the scanned one.
export function isMountPoint(node: NodeInfo): boolean {
  return node.skipped === "otherFilesystem" || node.skipped === "kernelFilesystem" || node.skipped === "networkFilesystem";
}

export const MOUNT_TRASH_REASON = "A folder where a file system is mounted cannot be moved to the trash";

// A folder that can join the exclusions: one that was walked (an excluded or unentered one is
// already left out, or is a mount the options decide about).
export function excludable(node: NodeInfo): boolean {
  return node.kind === "directory" && !node.skipped;
}
