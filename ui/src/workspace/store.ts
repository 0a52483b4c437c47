import { errorText } from "../format/format";
import { INITIAL_WORKSPACE, workspaceReducer, type WorkspaceAction, type WorkspaceState } from "./state";

// The screen state shared by every flow: one state, changed only by dispatching named actions,
// watched by the components (listeners) and by the flows that act on what the state has become
// (reactions, such as loading the results once a scan has ended).
export class WorkspaceStore {
  private state: WorkspaceState = INITIAL_WORKSPACE;
  private readonly listeners = new Set<() => void>();
  private readonly reactions: (() => void)[] = [];
  private epochCount = 0;

  getState = (): WorkspaceState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // Runs after every change, once the components have been told, in the order registered.
  react(reaction: () => void): void {
    this.reactions.push(reaction);
  }

  dispatch(action: WorkspaceAction): void {
    this.state = workspaceReducer(this.state, action);
    for (const listener of this.listeners) listener();
    for (const reaction of this.reactions) reaction();
  }

  showError(failure: unknown): void {
    this.dispatch({ type: "errorShown", message: errorText(failure) });
  }

  // An action succeeded: the banner's error of an earlier one goes.
  clearError(): void {
    if (this.state.errorMessage !== null) this.dispatch({ type: "errorCleared" });
  }

  // The count of trees the screen has shown: a new scan, a folder refresh and the page's stop
  // each begin a new one. An answer asked for under an older epoch belongs to a tree that is no
  // longer on screen, and every flow drops it.
  get epoch(): number {
    return this.epochCount;
  }

  newEpoch(): number {
    return ++this.epochCount;
  }

  isCurrent(epoch: number): boolean {
    return epoch === this.epochCount;
  }
}
