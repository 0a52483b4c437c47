import { memo, useLayoutEffect, useRef } from "react";
import { Ban, ChevronDown, ChevronRight, CircleAlert, CircleDashed, Cpu, Eye, FolderMinus, FolderOpen, HardDrive, Link2, Network, RotateCw, ScanSearch, Trash, TriangleAlert } from "lucide-react";

// The table shows the same six icons on every row, and a scroll draws new rows on every frame:
// an SVG drawing per icon made those icons the largest part of a frame's work. So each icon is
// drawn once, hidden, and turned into an image that rows show as a mask over their text colour:
// one empty element per icon on a row, with the same picture, size and colour. The images go
// into a style sheet of their own, one rule per icon, so every row's icon shares that rule's
// one image: no per-element substitution of a long value, and one decoded picture per icon.
const ICONS = {
  open: FolderOpen,
  reveal: Eye,
  refresh: RotateCw,
  trash: Trash,
  expand: ChevronRight,
  collapse: ChevronDown,
  unreadable: TriangleAlert,
  unfinished: CircleDashed,
  incompleteBelow: CircleAlert,
  // The marks of rows kept without being entered or counted, and their actions.
  otherFilesystem: HardDrive,
  kernelFilesystem: Cpu,
  networkFilesystem: Network,
  excluded: Ban,
  link: Link2,
  scanFilesystem: ScanSearch,
  exclude: FolderMinus,
} as const;

export type RowIconName = keyof typeof ICONS;

// Memoised: the table redraws on every scroll, and these drawings never change.
export const RowIconDefs = memo(function RowIconDefs() {
  const host = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const rules = [...(host.current?.querySelectorAll<SVGElement>("svg[data-icon]") ?? [])].map((drawing) => {
      const image = `url("data:image/svg+xml,${encodeURIComponent(drawing.outerHTML)}")`;
      return `.row-icon-${drawing.dataset.icon} { -webkit-mask-image: ${image}; mask-image: ${image}; }`;
    });
    const sheet = document.createElement("style");
    sheet.textContent = rules.join("\n");
    document.head.append(sheet);
    return () => sheet.remove();
  }, []);
  return (
    <div className="row-icon-defs" ref={host} aria-hidden="true">
      {Object.entries(ICONS).map(([name, Icon]) => (
        <Icon key={name} data-icon={name} size={24} xmlns="http://www.w3.org/2000/svg" />
      ))}
    </div>
  );
});

// Its size comes from the style sheet (by where it sits), not from an inline style: rows
// without inline styles share their computed styles.
export function RowIcon({ name }: { name: RowIconName }) {
  return <span className={`row-icon row-icon-${name}`} />;
}
