// The recovery screens: the onboarding steps, the hand-off line, the key box and form, and Settings' section.

export { RecoveryEnterStep, RecoveryNewStep } from "./steps";
export { HandoffStatus, RecoveryKeyBox, RecoveryKeyForm } from "./parts";
export { EncryptionSettings, encryptionStatus } from "./EncryptionSettings";
