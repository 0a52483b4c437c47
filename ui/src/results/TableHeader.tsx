import type { Ref } from "react";
import { ChevronDown, ChevronUp } from "lucide-react";
import type { SortKey, SortSpec } from "../client/types";

const SORT_COLUMNS: readonly [SortKey, string][] = [
  ["name", "Name"],
  ["logicalBytes", "Logical"],
  ["allocatedBytes", "Allocated"],
  ["kind", "Kind"],
];

interface TableHeaderProps {
  sort: SortSpec;
  onSort: (key: SortKey) => void;
  // The header row of the tree grid; false while the region shows no rows (progress, empty).
  grid: boolean;
  ref?: Ref<HTMLDivElement>;
}

// The sorted column shows its direction with a chevron and tells assistive technology through
// aria-sort; the labels and what a click does stay the same.
export function TableHeader({ sort, onSort, grid, ref }: TableHeaderProps) {
  const ariaSort = (key: SortKey) => (sort.by !== key ? "none" : sort.direction === "asc" ? "ascending" : "descending");
  return (
    <div className="table-header" ref={ref} role={grid ? "row" : undefined} aria-rowindex={grid ? 1 : undefined}>
      {SORT_COLUMNS.map(([key, label]) => {
        const sorted = sort.by === key;
        const Chevron = sort.direction === "asc" ? ChevronUp : ChevronDown;
        return (
          <div
            key={key}
            role={grid ? "columnheader" : undefined}
            className={key === "kind" ? "header-cell kind-column" : "header-cell"}
            aria-sort={grid ? ariaSort(key) : undefined}
          >
            <button type="button" onClick={() => onSort(key)}>
              {label}
              {sorted && <Chevron className="sort-chevron" size={13} aria-hidden="true" />}
            </button>
          </div>
        );
      })}
      <span role={grid ? "columnheader" : undefined}>Actions</span>
    </div>
  );
}
