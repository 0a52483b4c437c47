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
  ref?: Ref<HTMLDivElement>;
}

// The sorted column shows its direction with a chevron and tells assistive technology through
// aria-sort; the labels and what a click does stay the same.
export function TableHeader({ sort, onSort, ref }: TableHeaderProps) {
  return (
    <div className="table-header" ref={ref}>
      {SORT_COLUMNS.map(([key, label]) => {
        const sorted = sort.by === key;
        const Chevron = sort.direction === "asc" ? ChevronUp : ChevronDown;
        return (
          <div
            key={key}
            role="columnheader"
            className="header-cell"
            aria-sort={sorted ? (sort.direction === "asc" ? "ascending" : "descending") : "none"}
          >
            <button type="button" onClick={() => onSort(key)}>
              {label}
              {sorted && <Chevron className="sort-chevron" size={13} aria-hidden="true" />}
            </button>
          </div>
        );
      })}
      <span>Actions</span>
    </div>
  );
}
