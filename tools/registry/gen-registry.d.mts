export const registryPath: string;
export const modulePath: string;
export function renderRegistryModule(registryText: string): string;
