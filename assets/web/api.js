// The app's single transport, made from the runtime configuration that the
// desktop host (or the edge serving these files) provides.
import { API_BASE, HA_CONFIG } from '../runtime-config.js';
import { ApiError, createApiClient } from './peer-router.js';

/** The app's one client: same-origin or the configured base, with HA routing when configured. */
export const apiClient = createApiClient({ apiBase: API_BASE, haConfig: HA_CONFIG });

/** Sends one API request through the app's client (see createApiClient's request). */
export const request = apiClient.request;

export { ApiError };
