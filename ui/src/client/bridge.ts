// The application's bridge object. Its presence in the page's global scope is what tells the page
// that it runs inside the application; it is looked up afresh on every call, never cached.

export interface ShellBridge {
  invoke(command: string, args: object): Promise<unknown>;
  shell(operation: string, args: object): Promise<unknown>;
  createChannel(onMessage: (message: unknown) => void): number;
  // A channel whose batches arrive as one text, a message's JSON on each line. Bridges that
  // lack it (the browser tests' stand-in) hand messages one by one through createChannel.
  createLineChannel?(onLines: (text: string) => void): number;
}

declare global {
  interface Window {
    __CORVANE__?: ShellBridge;
  }
}

export function currentBridge(): ShellBridge | null {
  if (typeof window === "undefined") return null;
  return window.__CORVANE__ ?? null;
}

export function isInsideShell(): boolean {
  return currentBridge() !== null;
}
