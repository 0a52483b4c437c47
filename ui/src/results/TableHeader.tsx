import type { Ref } from "react";
import type { SortKey } from "../client/types";

const SORT_COLUMNS: readonly [SortKey, string][] = [
  ["name", "Name"],
  ["logicalBytes", "Logical"],
  ["allocatedBytes", "Allocated"],
  ["kind", "Kind"],
];

export function TableHeader({ onSort, ref }: { onSort: (key: SortKey) => void; ref?: Ref<HTMLDivElement> }) {
  return (
    <div className="table-header" ref={ref}>
      {SORT_COLUMNS.map(([key, label]) => (
        <button type="button" key={key} onClick={() => onSort(key)}>
          {label}
        </button>
      ))}
      <span>Actions</span>
    </div>
  );
}
