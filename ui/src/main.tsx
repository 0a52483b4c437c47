import { createRoot } from "react-dom/client";
import { AppShell } from "./workspace/AppShell";

const element = document.getElementById("root");
if (!element) throw new Error("missing root element");
createRoot(element).render(<AppShell />);
