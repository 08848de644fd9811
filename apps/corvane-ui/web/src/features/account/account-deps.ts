// The cloud and service pieces the account views use (one place, so tests replace them).
export { cloud, cloudWebRedirects, desktopCloud } from '../../cloud';
export { cloudAuthApi } from '../../daemon';
