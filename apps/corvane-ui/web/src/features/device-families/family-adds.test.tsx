import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../cloud/rest-request';
import { offeredFamilies, useFamilyAdds } from './add-device-page';
import { createFamilyStore } from './family-store';

describe('adding device families', () => {
  it('offers nimbo, quillmoor, marrowin in that order', () => {
    expect(offeredFamilies().map((f) => f.code)).toEqual(['nimbo', 'quillmoor', 'marrowin']);
  });

  it('two quick adds go one after another, each with the list the previous answer left', async () => {
    const store = createFamilyStore({ getDeviceFamilies: async () => ({ families: [] }), isSignedIn: () => true, needsPasswordSignIn: () => false });
    store.replace([{ family: 'quillmoor', count: 1 }]);
    let refuseFirst!: () => void;
    const updateOwnedDeviceFamilies = vi
      .fn()
      .mockImplementationOnce(() => new Promise((_, reject) => (refuseFirst = () => reject(new ApiError(500)))))
      .mockImplementationOnce(async (families: string[]) => ({ families: families.map((family) => ({ family, count: 1 })) }));
    const refused = vi.fn();
    const { result } = renderHook(() => useFamilyAdds({ updateOwnedDeviceFamilies }, store, refused));
    act(() => result.current.add('marrowin'));
    act(() => result.current.add('nimbo'));
    expect(result.current.adding).toEqual(['marrowin', 'nimbo']);
    await waitFor(() => expect(updateOwnedDeviceFamilies).toHaveBeenCalledTimes(1));
    await act(async () => refuseFirst());
    await waitFor(() => expect(result.current.adding).toEqual([]));
    expect(updateOwnedDeviceFamilies.mock.calls).toEqual([[['quillmoor', 'marrowin']], [['quillmoor', 'nimbo']]]);
    expect(refused).toHaveBeenCalledTimes(1);
    expect(store.snapshot().families).toEqual([
      { family: 'quillmoor', count: 1 },
      { family: 'nimbo', count: 1 },
    ]);
  });
});
