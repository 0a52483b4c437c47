import { useLayoutEffect, useRef } from "react";
import { ChevronDown, ChevronRight, Eye, FolderOpen, RotateCw, Trash } from "lucide-react";

// The table shows the same six icons on every row, and a scroll draws new rows on every frame:
// an SVG drawing per icon made those icons the largest part of a frame's work. So each icon is
// drawn once, hidden, and turned into an image that rows show as a mask over their text colour:
// one empty element per icon on a row, with the same picture, size and colour.
const ICONS = {
  open: FolderOpen,
  reveal: Eye,
  refresh: RotateCw,
  trash: Trash,
  expand: ChevronRight,
  collapse: ChevronDown,
} as const;

export type RowIconName = keyof typeof ICONS;

export function RowIconDefs() {
  const host = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const root = document.documentElement.style;
    for (const drawing of host.current?.querySelectorAll<SVGElement>("svg[data-icon]") ?? []) {
      const image = `url("data:image/svg+xml,${encodeURIComponent(drawing.outerHTML)}")`;
      root.setProperty(`--row-icon-${drawing.dataset.icon}`, image);
    }
  }, []);
  return (
    <div className="row-icon-defs" ref={host} aria-hidden="true">
      {Object.entries(ICONS).map(([name, Icon]) => (
        <Icon key={name} data-icon={name} size={24} xmlns="http://www.w3.org/2000/svg" />
      ))}
    </div>
  );
}

export function RowIcon({ name, size }: { name: RowIconName; size: number }) {
  return <span className={`row-icon row-icon-${name}`} style={{ width: size, height: size }} />;
}
