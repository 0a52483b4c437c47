import { formatBytes } from "../format/format";

// A signed size as the change columns show it: "+1.2 GB", "−300 MB", "0 B".
export function formatChange(bytes: number): string {
  if (bytes === 0) return "0 B";
  return `${bytes > 0 ? "+" : "\u2212"}${formatBytes(Math.abs(bytes))}`;
}
