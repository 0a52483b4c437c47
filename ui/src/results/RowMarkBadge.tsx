import { useEffect, useState } from "react";
import type { ScanNode } from "../client/types";
import type { Workspace } from "../workspace/workspace";
import { RowIcon } from "./rowIcons";
import { linkExplanation, rowMark } from "./rowMarks";

// The mark under a row's name: other, kernel or network file system, excluded, or a hard link
// counted at another path (whose tooltip names that path once the backend has answered it).
export function RowMarkBadge({ node, workspace }: { node: ScanNode; workspace: Workspace }) {
  const mark = rowMark(node);
  const [countedAt, setCountedAt] = useState<string | null>(null);
  const isLink = mark?.kind === "link";
  useEffect(() => {
    if (!isLink) return;
    let current = true;
    workspace.countedPath(node).then(
      (path) => {
        if (current) setCountedAt(path);
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [isLink, node, workspace]);
  if (mark === null) return null;
  const explanation = isLink ? linkExplanation(countedAt) : mark.explanation;
  return (
    <span className={`row-mark ${mark.kind}`} title={explanation}>
      <RowIcon name={mark.icon} />
      <span className="truncate">{mark.label}</span>
    </span>
  );
}

// A row's name, with its mark on a second line when it has one.
export function RowName({ node, workspace }: { node: ScanNode; workspace: Workspace }) {
  const name = (
    <span className="truncate" title={node.path}>
      {node.name}
    </span>
  );
  if (rowMark(node) === null) return name;
  return (
    <span className="name-stack">
      {name}
      <RowMarkBadge node={node} workspace={workspace} />
    </span>
  );
}
