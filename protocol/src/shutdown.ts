// Stopping an HTTP server without cutting answers under way.

/** The part of Node's HTTP server that a shutdown uses. */
export interface ClosableServer {
  close(done: () => void): unknown;
  closeIdleConnections(): void;
  closeAllConnections(): void;
}

/** Takes no new connections, lets requests under way finish for at most `graceMs`, then ends the rest. */
export async function closeGracefully(server: ClosableServer, graceMs = 2000): Promise<void> {
  const closed = new Promise<void>((resolve) => server.close(resolve));
  // A kept-alive connection turns idle once its answer is out; it is let go then.
  const idle = setInterval(() => server.closeIdleConnections(), 20);
  const cut = setTimeout(() => server.closeAllConnections(), graceMs);
  await closed;
  clearInterval(idle);
  clearTimeout(cut);
}
